#include "tests/form/form_fixture.h"

#include "ui/view_image.h"

#include <QLabel>

#include <array>

namespace vistrel::test {
namespace {

// The readout reads the pixel under the pointer three times in a tick and takes red from the
// first read, green from the second and blue from the third. A screen that changes between the
// reads tells them apart; on a still screen any order would give the same text.
TEST_F(FormTest, ReadoutTakesRedGreenAndBlueFromTheFirstSecondAndThirdRead)
{
    TForm1& form = make_form();
    const core::Point pointer{37, -11};
    m_display->place_pointer(pointer);
    const std::array<std::uint32_t, 3> colour_at_read{0xFF0A0B0Cu, 0xFF141516u, 0xFF1E1F20u};
    std::size_t reads = 0;
    m_display->before_each_pixel_read([&] {
        m_display->set_pixel(pointer, colour_at_read[reads % colour_at_read.size()]);
        ++reads;
    });

    tick();
    EXPECT_EQ(form.Panel1->text().toStdString(), "R:10 G:21 B:32");

    // The next tick reads afresh: its first read has the colour the third one had.
    reads = 2;
    tick();
    EXPECT_EQ(form.Panel1->text().toStdString(), "R:30 G:11 B:22");
}

}  // namespace
}  // namespace vistrel::test
