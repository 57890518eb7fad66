#include "platform/application.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's file dialog keeps its last directory and history in the user's configuration; each
    // run gets a configuration of its own instead.
    const QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    ::testing::InitGoogleTest(&argc, argv);
    vistrel::platform::Application application(argc, argv);
    application.setTitle(QStringLiteral("Vistrel"));
    return RUN_ALL_TESTS();
}
