/*
 * Judges an entry name on each edit of a table cell and shows the reason when it cannot be stored.
 * The delegate's line editor carries a validator that hands the whole text to checkTypedName,
 * reports the reason through a callback to the tooltip, and turns the verdict into Qt's validator
 * state.
 */
#include "window/name_editor.h"

#include "engine/names.h"
#include "platform/path.h"
#include "window/qt_text.h"
#include "window/window_texts.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

#include <functional>

namespace korvex::window {

namespace {

bool holdsSeparatorOrControl(std::string_view name) {
    for (const char c : name) {
        // Where char is signed, a byte such as 0xE9 is negative and would pass for a control
        // character below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

// Refuses what no more typing mends, so the editor never holds it; tells why either way.
class NameValidator : public QValidator {
public:
    NameValidator(std::function<void(const std::string& reason)> told, QObject* parent)
        : QValidator(parent), told_(std::move(told)) {}

    State validate(QString& input, int&) const override {
        const TypedName typed = checkTypedName(input);
        // Called for a good name too: its empty reason is what takes the old tooltip away.
        told_(typed.reason);
        switch (typed.verdict) {
        case TypedName::Good: return Acceptable;
        case TypedName::NotYet: return Intermediate;
        case TypedName::Refused: return Invalid;
        }
        return Invalid;
    }

private:
    std::function<void(const std::string&)> told_;
};

} // namespace

// The limit counts bytes of the converted name, not typed characters. The refusals come first, so
// whatever isPlainEntryName still rejects can be mended by typing on.
TypedName checkTypedName(const QString& typed) {
    const std::string file = pathBytes(typed);
    const std::string name = platform::entryNameForFile(file);
    if (!platform::entryNameIsExact(file)) return {TypedName::Refused, std::string(texts::kNameNotInCodePage.shown())};
    if (holdsSeparatorOrControl(name)) return {TypedName::Refused, std::string(texts::kNameNoSeparators.shown())};
    if (name.size() > engine::kNameSize)
        return {TypedName::Refused, texts::kNameBytes.with({std::to_string(name.size())})};
    if (!engine::isPlainEntryName(name)) return {TypedName::NotYet, std::string(texts::kNameNotEmpty.shown())};
    return {};
}

QWidget* NameEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    QWidget* widget = QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = qobject_cast<QLineEdit*>(widget);
    if (editor == nullptr) return widget;
    editor->setObjectName(QStringLiteral("nameEditor"));
    // The reason shows under the editor while it holds; a good name puts it away.
    const auto tell = [editor](const std::string& reason) {
        if (reason.empty()) {
            QToolTip::hideText();
            editor->setToolTip(QString());
            return;
        }
        const QString text = QString::fromStdString(reason);
        editor->setToolTip(text);
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), text, editor);
    };
    // The editor owns the validator, so the callback's plain pointer to the editor lasts as long
    // as it is needed.
    editor->setValidator(new NameValidator(tell, editor));
    return editor;
}

void NameEditorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Good for one opening: the text is dropped once used, and the next call reads the model
    // again.
    if (line != nullptr && nextText_) {
        line->setText(*nextText_);
        nextText_.reset();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

} // namespace korvex::window
