#pragma once

#include <QByteArray>

#include <gtest/gtest.h>

// The main() of a test executable: the application object of type App
// (offscreen unless a display is asked for), then GoogleTest.
template <typename App>
int runTests(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
