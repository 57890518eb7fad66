#include "tests/form/form_fixture.h"
#include "ui/bevel.h"
#include "ui/view_image.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vistrel::test {
namespace {

// Device pixels [first, last] of a view, one axis.
struct Span {
    int first;
    int last;
    [[nodiscard]] bool holds(int at) const { return at >= first && at <= last; }
};

// An arm as the screen shows it: its highlight part, then its shadow part across its thickness
// (columns of the vertical arm, rows of the horizontal one), over its length.
struct Arm {
    Span highlight;
    Span shadow;
    Span length;
};

// The window as it shows on a screen scaled by QT_SCALE_FACTOR (this suite runs once per factor):
// at every scale the arms cross on the view's centre device pixel, the pointer's, and are as long
// and as thick as the 2×20 arms at scale 1 times the scale.
TEST_F(FormTest, CrosshairArmsCrossOnTheCentrePixelAtEveryScale)
{
    struct Case {
        double ratio;
        QSize logical_view;
        QPoint centre;  // device pixels
        Arm vertical;
        Arm horizontal;
    };
    const Case cases[] = {
        {1.0,
         {412, 312},
         {206, 156},
         {{205, 205}, {206, 206}, {146, 165}},
         {{155, 155}, {156, 156}, {196, 215}}},
        {1.0,
         {411, 311},
         {205, 155},
         {{204, 204}, {205, 205}, {145, 164}},
         {{154, 154}, {155, 155}, {195, 214}}},
        {1.5,
         {274, 208},
         {205, 156},
         {{203, 203}, {204, 205}, {141, 170}},
         {{155, 155}, {156, 157}, {189, 218}}},
        {1.5,
         {275, 207},
         {206, 155},
         {{204, 205}, {206, 206}, {140, 169}},
         {{153, 154}, {155, 155}, {191, 220}}},
        {2.0,
         {206, 156},
         {206, 156},
         {{204, 205}, {206, 207}, {136, 175}},
         {{154, 155}, {156, 157}, {186, 225}}},
        {2.0,
         {207, 157},
         {207, 157},
         {{204, 205}, {206, 207}, {136, 175}},
         {{154, 155}, {156, 157}, {186, 225}}},
    };
    TForm1& form = make_form(true);
    const double ratio = form.Image1->devicePixelRatioF();
    ASSERT_TRUE(
        std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.ratio == ratio; }))
        << "no cases for scale " << ratio;
    form.Crosshairs1Click();
    const QRgb highlight = form.Bevel1->palette().color(QPalette::Light).rgb();
    const QRgb shadow = form.Bevel1->palette().color(QPalette::Dark).rgb();
    for (const Case& c : cases) {
        if (c.ratio != ratio) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "logical view " << c.logical_view.width() << "x"
                                          << c.logical_view.height() << " at scale " << ratio);
        form.resize(form.size() - form.Image1->size() + c.logical_view);
        QApplication::processEvents();
        ASSERT_EQ(form.Image1->size(), c.logical_view);
        const QSize device_view(form.Image1->Width(), form.Image1->Height());
        ASSERT_EQ(QPoint(device_view.width() / 2, device_view.height() / 2), c.centre);
        tick();

        // What the screen shows: the view's bitmap with the arms over it, the horizontal on top.
        const QImage shown = form.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage& picture = form.Image1->bitmap();
        int wrong = 0;
        for (int y = 0; y < device_view.height(); ++y) {
            for (int x = 0; x < device_view.width(); ++x) {
                QRgb expected = picture.pixel(x, y);
                if (c.vertical.length.holds(y)) {
                    expected = c.vertical.highlight.holds(x) ? highlight
                               : c.vertical.shadow.holds(x)  ? shadow
                                                             : expected;
                }
                if (c.horizontal.length.holds(x)) {
                    expected = c.horizontal.highlight.holds(y) ? highlight
                               : c.horizontal.shadow.holds(y)  ? shadow
                                                               : expected;
                }
                if (shown.pixel(x, y) != expected && wrong++ < 8) {
                    ADD_FAILURE() << "(" << x << "," << y << ") is " << std::hex << shown.pixel(x, y)
                                  << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace vistrel::test
