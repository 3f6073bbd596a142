/*
 * Shows one archive entry: a text summary, with thumbnails for a texture dictionary or a list of
 * texture names for a model, and a second page with one texture at full size. showEntry reads the
 * entry into entry_ and closes the archive; the summary, the thumbnails and the full-size page are
 * then made from that copy. A click on a model's texture name opens the archive again, looks for a
 * dictionary holding that texture and hands its slot to selectSlot.
 */
#include "window/preview_pane.h"

#include "engine/archive.h"
#include "engine/names.h"
#include "formats/pixels.h"
#include "platform/path.h"
#include "window/qt_text.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstring>

namespace korvex::window {

namespace {

QString shownText(const commands::texts::Text& text) {
    return QString::fromUtf8(text.shown().data(), static_cast<qsizetype>(text.shown().size()));
}

QString shownName(std::string_view name) {
    return messageText(commands::texts::shownInMessage(name));
}

// These are indexes into pages_, so they must follow the order in which the constructor adds the
// two pages.
enum Page { SummaryPage, FullPage };

} // namespace

// Gives a null image when the level cannot be decoded; callers test for that before using it.
QImage textureImage(formats::Bytes dictionary, const formats::Texture& texture, unsigned level) {
    std::optional<formats::Image> decoded = formats::decode(dictionary, texture, level);
    if (!decoded) return {};
    // The image keeps the decoded bytes as they are (RGBA is Qt's RGBA8888): no second buffer,
    // no copy of a 4 MiB level.
    auto* pixels = new std::vector<std::uint8_t>(std::move(decoded->rgba));
    // The image only borrows the vector's storage. The cleanup function deletes the vector when
    // the last QImage sharing these pixels goes, so nothing else may free it. Rows are packed: a
    // width of 256 gives a stride of 1024 bytes.
    return QImage(
        pixels->data(), static_cast<int>(decoded->width), static_cast<int>(decoded->height),
        static_cast<qsizetype>(decoded->width) * 4, QImage::Format_RGBA8888,
        [](void* held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, pixels);
}

// Expects four bytes a pixel in the order R, G, B, A, as textureImage makes them; other formats
// would be misread. A null input, or a failed allocation, gives two null images.
FullSizeImages fullSizeImages(const QImage& rgba) {
    // Both in the formats the screen takes as they are (premultiplied ARGB and RGB in 32-bit
    // words), made in one pass: no conversion left for the pixmaps.
    FullSizeImages out{QImage(rgba.size(), QImage::Format_ARGB32_Premultiplied),
                       QImage(rgba.size(), QImage::Format_RGB32)};
    if (out.withAlpha.isNull() || out.withoutAlpha.isNull()) return {};
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* p = rgba.constScanLine(y);
        auto* with = reinterpret_cast<QRgb*>(out.withAlpha.scanLine(y));
        auto* without = reinterpret_cast<QRgb*>(out.withoutAlpha.scanLine(y));
        for (int x = 0; x < rgba.width(); ++x, p += 4) {
            const unsigned a = p[3];
            // Scales a colour by its alpha, rounded to the nearest: 200 at alpha 128 gives (25600
            // + 127) / 255 = 100. A colour of 255 gives exactly the alpha, so no channel exceeds
            // it, as premultiplied pixels require.
            const auto times = [a](unsigned c) { return (c * a + 127) / 255; };
            with[x] = qRgba(static_cast<int>(times(p[0])), static_cast<int>(times(p[1])),
                            static_cast<int>(times(p[2])), static_cast<int>(a));
            // qRgb sets the alpha to 255, so colours hidden under transparent pixels can be seen
            // here.
            without[x] = qRgb(p[0], p[1], p[2]);
        }
    }
    return out;
}

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
    summary_ = new QPlainTextEdit(this);
    summary_->setObjectName(QStringLiteral("previewSummary"));
    summary_->setReadOnly(true);
    summary_->setLineWrapMode(QPlainTextEdit::NoWrap);

    thumbnails_ = new QListWidget(this);
    thumbnails_->setObjectName(QStringLiteral("previewThumbnails"));
    thumbnails_->setViewMode(QListView::IconMode);
    thumbnails_->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    thumbnails_->setResizeMode(QListView::Adjust);
    thumbnails_->setMovement(QListView::Static);
    thumbnails_->setWordWrap(true);
    // Leaves room under the icon for three lines of text, as many as showTextures writes when a
    // texture is not decoded: the name, the size with the format, and the note.
    thumbnails_->setGridSize(QSize(kThumbnailSide + 48, kThumbnailSide + 3 * fontMetrics().height() + 8));

    texturesHeading_ = new QLabel(shownText(texts::kPreviewModelTextures), this);
    texturesHeading_->setWordWrap(true);
    textures_ = new QListWidget(this);
    textures_->setObjectName(QStringLiteral("previewTextures"));
    textureNote_ = new QLabel(this);
    textureNote_->setObjectName(QStringLiteral("previewTextureNote"));
    textureNote_->setWordWrap(true);

    auto* summaryPage = new QWidget(this);
    auto* summaryLayout = new QVBoxLayout(summaryPage);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->addWidget(summary_, 1);
    summaryLayout->addWidget(thumbnails_, 2);
    summaryLayout->addWidget(texturesHeading_);
    summaryLayout->addWidget(textures_, 1);
    summaryLayout->addWidget(textureNote_);

    // One texture full size: with its alpha over the window's background, and without.
    withAlpha_ = new QLabel(this);
    withAlpha_->setObjectName(QStringLiteral("previewWithAlpha"));
    withoutAlpha_ = new QLabel(this);
    withoutAlpha_->setObjectName(QStringLiteral("previewWithoutAlpha"));
    auto* images = new QWidget(this);
    auto* imagesLayout = new QHBoxLayout(images);
    for (auto [label, caption] : {std::pair{withAlpha_, &texts::kPreviewWithAlpha},
                                  std::pair{withoutAlpha_, &texts::kPreviewWithoutAlpha}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(shownText(*caption), images));
        column->addWidget(label);
        column->addStretch(1);
        imagesLayout->addLayout(column);
    }
    imagesLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("previewFull"));
    scroll->setWidget(images);
    scroll->setWidgetResizable(true);
    fullCaption_ = new QLabel(this);
    back_ = new QPushButton(shownText(texts::kPreviewBack), this);
    back_->setObjectName(QStringLiteral("previewBack"));
    auto* fullPage = new QWidget(this);
    auto* fullLayout = new QVBoxLayout(fullPage);
    fullLayout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(back_);
    top->addStretch(1);
    fullLayout->addLayout(top);
    fullLayout->addWidget(fullCaption_);
    fullLayout->addWidget(scroll, 1);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(summaryPage);
    pages_->addWidget(fullPage);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(pages_);
    // Its width is the window's to give, not the content's: the table beside it keeps its place
    // whatever the entry shown.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The size hint no longer counts, so this is the floor that keeps the pane from being squeezed
    // away.
    setMinimumWidth(kThumbnailSide * 3);

    // The two lists keep different things under Qt::UserRole: a thumbnail its index in the
    // dictionary, a model's texture its name as bytes.
    connect(thumbnails_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showFullSize(item->data(Qt::UserRole).toInt()); });
    connect(textures_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { followTexture(item); });
    connect(back_, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(SummaryPage); });
    // Must come last: it uses the stack, both lists and the labels made above.
    clear();
}

// A hint or a reason, wrapped to the pane: it has no columns to keep.
void PreviewPane::showSentence(const QString& text) {
    summary_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    summary_->setPlainText(text);
}

// Forgets which entry was shown as well as its content, so asking for the same entry afterwards
// reads it again instead of returning early in showEntry.
void PreviewPane::clear() {
    archive_.clear();
    slot_.reset();
    name_.clear();
    entry_ = {};
    pages_->setCurrentIndex(SummaryPage);
    showSentence(shownText(texts::kPreviewNothing));
    thumbnails_->clear();
    textures_->clear();
    textureNote_->clear();
    thumbnails_->hide();
    texturesHeading_->hide();
    textures_->hide();
    textureNote_->hide();
}

void PreviewPane::showEntry(const std::string& archivePath, std::uint32_t slot,
                            const std::string& name) {
    // A repeated request leaves the pane as it is, including an open full-size page. The three
    // values are stored before reading, so a failed or too large entry counts as shown too;
    // clear() is what makes the same request read again.
    if (slot_ == slot && archive_ == archivePath && name_ == name) return;
    clear();
    archive_ = archivePath;
    slot_ = slot;
    name_ = name;
    engine::Archive archive;
    const auto failed = [&](const engine::Error& error) {
        showSentence(messageText(
            texts::kPreviewReadFailure.with({commands::texts::shownInMessage(name), error.text()})));
    };
    if (!archive.open(archivePath, false)) {
        failed(archive.error());
        return;
    }
    // The table may be older than the archive: show the entry only where it still is.
    if (slot >= archive.records().size() || engine::recordName(archive.records()[slot]) != name) {
        archive.close();
        clear();
        return;
    }
    const engine::Record record = archive.records()[slot];
    // record.size counts blocks. It is widened before multiplying so that a large count cannot
    // wrap in 32 bits, and the limit is tested before any of the entry is read.
    const std::uint64_t bytes = std::uint64_t{record.size} * engine::kBlockSize;
    if (bytes > texts::kPreviewMaxBytes) {
        archive.close();
        showSentence(messageText(texts::kPreviewTooLarge.with(
            {commands::texts::shownInMessage(name), std::to_string(bytes)})));
        return;
    }
    if (!archive.readEntry(record, entry_.data)) {
        // Copied before close(), so the message does not depend on what closing leaves in the
        // archive object.
        const engine::Error error = archive.error();
        archive.close();
        failed(error);
        return;
    }
    archive.close();
    entry_.slot = slot;
    entry_.name = name;
    entry_.bytes = entry_.data.size();
    // The textures found here are decoded later against entry_.data, so the buffer must stay
    // unchanged for as long as this content is in use.
    entry_.content = commands::readContent(formats::Bytes(entry_.data.data(), entry_.data.size()));
    showContent();
}

// Needs entry_ filled and the pane cleared beforehand: it only adds rows and shows widgets, so
// rows of an earlier entry would remain. Content that is neither a dictionary nor a model gets the
// summary alone.
void PreviewPane::showContent() {
    summary_->setLineWrapMode(QPlainTextEdit::NoWrap); // a summary's lines are its columns
    summary_->setPlainText(messageText(commands::texts::showText(
        entry_, [](std::string_view n) { return commands::texts::shownInMessage(n); })));
    if (entry_.content.dictionary) showTextures();
    if (entry_.content.model) {
        for (const std::string& texture : entry_.content.model->textureNames()) {
            auto* item = new QListWidgetItem(shownName(texture), textures_);
            // The row's text is prepared for display; the lookup needs the name's own bytes, so
            // they are kept beside it.
            item->setData(Qt::UserRole, QByteArray::fromStdString(texture));
            // Shown as a link: it leads to the dictionary.
            QFont font = item->font();
            font.setUnderline(true);
            item->setFont(font);
            item->setForeground(palette().link());
        }
        texturesHeading_->show();
        textures_->show();
    }
}

void PreviewPane::showTextures() {
    const formats::Bytes bytes(entry_.data.data(), entry_.data.size());
    const std::vector<formats::Texture>& all = entry_.content.dictionary->textures;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const formats::Texture& t = all[i];
        // A thumbnail needs no more than the smallest level that fills it.
        QImage image = textureImage(bytes, t, formats::levelForSide(t, kThumbnailSide));
        // When the smaller level cannot be decoded, the full-size one is tried. If the chosen
        // level was already 0, a second attempt would only fail in the same way.
        if (image.isNull() && formats::levelForSide(t, kThumbnailSide) != 0)
            image = textureImage(bytes, t, 0);
        QString caption = shownName(t.name) + QLatin1Char('\n') +
                          QStringLiteral("%1x%2 ").arg(t.width).arg(t.height) +
                          QString::fromUtf8(formats::formatName(t.format).data(),
                                            static_cast<qsizetype>(formats::formatName(t.format).size()));
        if (image.isNull()) caption += QLatin1Char('\n') + shownText(texts::kPreviewNotDecoded);
        auto* item = new QListWidgetItem(caption, thumbnails_);
        if (!image.isNull())
            item->setIcon(QPixmap::fromImage(image.scaled(kThumbnailSide, kThumbnailSide,
                                                          Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation)));
        // Stored for undecoded textures too; showFullSize tries them again and stays on the
        // summary page if that fails.
        item->setData(Qt::UserRole, static_cast<int>(i));
        item->setToolTip(caption);
    }
    thumbnails_->show();
}

void PreviewPane::showFullSize(int index) {
    // The negative test stands before the cast, which would turn -1 into a huge index.
    if (!entry_.content.dictionary || index < 0 ||
        static_cast<std::size_t>(index) >= entry_.content.dictionary->textures.size())
        return;
    const formats::Texture& t = entry_.content.dictionary->textures[static_cast<std::size_t>(index)];
    const formats::Bytes bytes(entry_.data.data(), entry_.data.size());
    const QImage image = textureImage(bytes, t, 0);
    if (image.isNull()) return; // the thumbnail says it is not decoded
    FullSizeImages both = fullSizeImages(image);
    withAlpha_->setPixmap(QPixmap::fromImage(std::move(both.withAlpha)));
    withoutAlpha_->setPixmap(QPixmap::fromImage(std::move(both.withoutAlpha)));
    fullCaption_->setText(shownName(t.name) + QStringLiteral("  %1x%2 ").arg(t.width).arg(t.height) +
                          QString::fromUtf8(formats::formatName(t.format).data(),
                                            static_cast<qsizetype>(formats::formatName(t.format).size())));
    pages_->setCurrentIndex(FullPage);
}

// Returns the slot of the first dictionary with a texture of this name, ignoring ASCII case, or
// nothing when the archive does not open or no dictionary has it. It opens the archive anew, since
// showEntry keeps only the path.
std::optional<std::uint32_t> PreviewPane::dictionaryHolding(const std::string& texture) {
    engine::Archive archive;
    if (!archive.open(archive_, false)) return std::nullopt;
    const engine::RecordList& records = archive.records();
    const std::string wanted = platform::asciiLower(texture);
    // The model's own dictionary first (car.dff, car.txd), then the others in slot order.
    const std::string ownName = [&] {
        // Only the last extension is replaced: "a.b.dff" becomes "a.b.txd". Without a dot, rfind
        // gives npos and substr keeps the whole name.
        const std::size_t dot = name_.rfind('.');
        return platform::asciiLower(name_.substr(0, dot)) + ".txd";
    }();
    std::vector<std::uint32_t> order;
    for (std::uint32_t s = 0; s < records.size(); ++s) {
        const std::string folded = platform::asciiLower(engine::recordNameView(records[s]));
        // The length is tested first: for a shorter name size() - 4 would wrap around and compare
        // would throw.
        if (folded.size() < 4 || folded.compare(folded.size() - 4, 4, ".txd") != 0) continue;
        // For car.dff, with map.txd in slot 2, car.txd in 5 and veh.txd in 7, the order becomes 5,
        // 2, 7.
        if (folded == ownName)
            order.insert(order.begin(), s);
        else
            order.push_back(s);
    }
    engine::ByteBuffer bytes;
    for (const std::uint32_t s : order) {
        // One unreadable dictionary does not end the search; its error is cleared before the next
        // is tried.
        if (!archive.readEntry(records[s], bytes)) {
            archive.clearErrors();
            continue;
        }
        // Only texture names are compared, so the headers are enough. The buffer is refilled for
        // each slot, so the result must not be kept beyond its own turn of the loop.
        const auto d = formats::readTextureDictionary(formats::Bytes(bytes.data(), bytes.size()),
                                                      formats::Detail::Headers);
        if (!d) continue;
        for (const formats::Texture& t : d->textures)
            if (platform::asciiLower(t.name) == wanted) return s;
    }
    return std::nullopt;
}

void PreviewPane::followTexture(QListWidgetItem* item) {
    // Copied out of the item, which does not outlive a clearing of the list.
    const std::string texture = item->data(Qt::UserRole).toByteArray().toStdString();
    const std::optional<std::uint32_t> slot = dictionaryHolding(texture);
    if (!slot) {
        textureNote_->setText(messageText(
            texts::kPreviewNoDictionary.with({commands::texts::shownInMessage(texture)})));
        textureNote_->show();
        return;
    }
    textureNote_->clear();
    textureNote_->hide();
    // Kept as the last step: a handler that shows the chosen entry in this pane runs clear(),
    // which deletes the clicked item. With no handler set, the click only removes the note.
    if (selectSlot) selectSlot(*slot);
}

} // namespace korvex::window
