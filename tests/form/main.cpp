#include "platform/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    vistrel::platform::Application application(argc, argv);
    application.setTitle(QStringLiteral("Vistrel"));
    return RUN_ALL_TESTS();
}
