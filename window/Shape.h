#pragma once

// A filled circle with a thin black outline, the port indicator of the top row.

#include "Colors.h"

#include <QWidget>

class TShape : public QWidget {
    Q_OBJECT

public:
    explicit TShape(QWidget *parent = nullptr) : QWidget(parent) {}

    TColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(TColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TColor FBrushColor = clWhite;
};
