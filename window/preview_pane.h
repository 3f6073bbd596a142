#pragma once
// The contents window's preview of the selected entry: what show tells of it, and per kind
//   a texture dictionary: its textures as thumbnails, each with its name, size and format; a click
//     shows one full size, with alpha and without;
//   a model: its texture names, each a link that selects the dictionary of the archive that holds
//     that texture (the line under them says so when none does);
//   a collision file: its models (in the summary).
//
// It reads the entry when it is shown (the archive opened read-only and closed again), never
// keeps the archive open, and reads nothing for an entry it already shows.
//
// Controls are found by object name: "previewSummary", "previewThumbnails", "previewTextures",
// "previewTextureNote", "previewFull", "previewWithAlpha", "previewWithoutAlpha", "previewBack".

#include "commands/show_command.h"
#include "commands/text.h"
#include "formats/problem.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace korvex::window {

namespace texts {

using commands::texts::Text;

inline constexpr Text kPreviewNothing{"Выберите одну запись, чтобы увидеть, что в ней.",
                                      "Select one entry to see what it holds."};
// The entry, the reason.
inline constexpr Text kPreviewReadFailure{"Не удалось прочитать запись %1\n%2",
                                          "Could not read the entry %1\n%2"};
// The entry, its size in bytes.
inline constexpr Text kPreviewTooLarge{
    "Запись %1 слишком велика для просмотра: %2 байт (просматриваются записи до 256 МиБ).",
    "The entry %1 is too large to preview: %2 bytes (entries up to 256 MiB are previewed)."};
inline constexpr Text kPreviewModelTextures{
    "Текстуры модели; щелчок выбирает словарь текстур, в котором она есть:",
    "The model's textures; a click selects the texture dictionary that holds one:"};
// The texture name.
inline constexpr Text kPreviewNoDictionary{"Ни один словарь текстур (.txd) архива не содержит "
                                           "текстуру %1.",
                                           "No texture dictionary (.txd) in the archive holds the "
                                           "texture %1."};
inline constexpr Text kPreviewBack{"Назад к миниатюрам", "Back to the thumbnails"};
inline constexpr Text kPreviewWithAlpha{"С альфой", "With alpha"};
inline constexpr Text kPreviewWithoutAlpha{"Без альфы", "Without alpha"};
inline constexpr Text kPreviewNotDecoded{"не раскодируется", "not decoded"};
// The texts above, for the tests that check both languages.
inline constexpr const Text* kPreviewTexts[] = {
    &kPreviewNothing,     &kPreviewReadFailure, &kPreviewModelTextures, &kPreviewNoDictionary,
    &kPreviewBack,        &kPreviewWithAlpha,   &kPreviewWithoutAlpha,  &kPreviewNotDecoded,
    &kPreviewTooLarge,
};

// The largest entry the preview reads: as much as the largest image the readers make, so that
// selecting a huge entry (a movie, a packed archive) neither stalls the window nor fills memory.
inline constexpr std::uint64_t kPreviewMaxBytes = formats::kMaxImageBytes;

} // namespace texts

// A texture's level as a QImage (RGBA, 8 bits a channel), or a null image when it cannot be
// decoded.
QImage textureImage(formats::Bytes dictionary, const formats::Texture& texture, unsigned level);
// What the full-size view shows of a texture's image: with its alpha, and without.
struct FullSizeImages {
    QImage withAlpha;
    QImage withoutAlpha;
};
FullSizeImages fullSizeImages(const QImage& rgba);

class PreviewPane : public QWidget {
public:
    explicit PreviewPane(QWidget* parent);

    // Shows the entry in `slot` of the archive, if it still bears `name` there.
    void showEntry(const std::string& archivePath, std::uint32_t slot, const std::string& name);
    // Shows that nothing (or more than one entry) is selected.
    void clear();

    // Selects the entry of the slot in the window (a texture name's link).
    std::function<void(std::uint32_t slot)> selectSlot;

    // The side of the thumbnails, in pixels.
    static constexpr int kThumbnailSide = 64;

private:
    void showSentence(const QString& text);
    void showContent();
    void showTextures();
    void showFullSize(int texture);
    void followTexture(QListWidgetItem* item);
    // The slot of the first dictionary of the archive that holds the texture: the one named after
    // the model first, then the others in slot order.
    std::optional<std::uint32_t> dictionaryHolding(const std::string& texture);

    QStackedWidget* pages_;
    QPlainTextEdit* summary_;
    QListWidget* thumbnails_;
    QLabel* texturesHeading_;
    QListWidget* textures_;
    QLabel* textureNote_;
    QLabel* withAlpha_;
    QLabel* withoutAlpha_;
    QLabel* fullCaption_;
    QPushButton* back_;

    std::string archive_;
    std::optional<std::uint32_t> slot_;
    std::string name_;
    commands::FoundEntry entry_;
};

} // namespace korvex::window
