#pragma once
// Controls placed at fixed pixel positions that keep their distance to chosen edges of their
// parent when it is resized: anchored left and right a control stretches, anchored right only it
// moves with the right edge (the same for top and bottom).

#include <QObject>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace korvex::window {

enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

class Anchors : public QObject {
public:
    explicit Anchors(QObject* parent = nullptr) : QObject(parent) {}
    // `designedParent` is the parent's size for which `designed` was laid out.
    void place(QWidget* widget, const QRect& designed, QSize designedParent, unsigned anchors);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* widget;
        QRect designed;
        QSize designedParent;
        unsigned anchors;
    };
    void apply(const Entry& e) const;
    std::vector<Entry> entries_;
};

} // namespace korvex::window
