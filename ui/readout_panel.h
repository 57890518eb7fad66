#pragma once

#include "core/colour.h"

#include <QLabel>

#include <optional>

namespace vistrel::ui {

// The colour readout: a raised panel with a centred text. While a colour is held for comparison,
// a swatch of the live colour and one of the held colour stand before the text.
class ReadoutPanel final : public QLabel {
    Q_OBJECT
public:
    struct Swatches {
        core::ColorRef live = 0;
        core::ColorRef held = 0;
        friend bool operator==(const Swatches&, const Swatches&) = default;
    };

    ReadoutPanel(const QString& text, QWidget* parent);

    void set_swatches(std::optional<Swatches> swatches);
    [[nodiscard]] std::optional<Swatches> swatches() const { return m_swatches; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRect swatch_rect(int index) const;

    std::optional<Swatches> m_swatches;
};

}  // namespace vistrel::ui
