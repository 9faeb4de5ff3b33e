// The station's window icon: every size the package installs, from the station's resources.

#include "gui/app/app_icon.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(ApplicationIcon, HoldsEverySizeItIsDrawnIn) {
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : kApplicationIconSizes) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        // The picture behind each size is that size and not empty.
        const QImage image(QStringLiteral(":/icons/%1x%1/vantorel-manager.png").arg(size));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(size, size));
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(opaque, size * size / 4);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Test discovery at build time runs this without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
