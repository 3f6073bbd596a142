#pragma once
// The editor of an entry's name in the contents window's table: it takes only what a record can
// hold, a plain file name of at most 24 bytes, and says why as the user types; a name the rename
// refused comes back into it as typed.

#include <QStyledItemDelegate>

#include <optional>
#include <string>

namespace korvex::window {

// What a typed name is to the archive: one it can store (Enter takes it), one that typing can
// still make good (an empty name, "." or ".."), or one that no more typing mends; with why not.
struct TypedName {
    enum Verdict { Good, NotYet, Refused } verdict = Good;
    std::string reason; // in the language shown; empty for a good name
};
TypedName checkTypedName(const QString& typed);

class NameEditorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The next editor opens with this text instead of the entry's name.
    void openNextWith(const QString& text) { nextText_ = text; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

private:
    mutable std::optional<QString> nextText_;
};

} // namespace korvex::window
