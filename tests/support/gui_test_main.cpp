// GUI tests run inside the station's own application object (its error handler included).
#include "gui/app/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery at build time runs this without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
