#pragma once

#include <QWidget>

namespace vistrel::ui {

// A raised bevel line two pixels thick: highlight then shadow, across its length.
class Bevel final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { LeftLine, TopLine };
    Bevel(Shape shape, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
};

}  // namespace vistrel::ui
