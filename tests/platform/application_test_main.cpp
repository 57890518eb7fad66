#include "platform/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Boxes must not reach a real screen, and test discovery runs this program too.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vistrel::platform::Application application(argc, argv);
    application.setTitle(QStringLiteral("Vistrel"));
    return RUN_ALL_TESTS();
}
