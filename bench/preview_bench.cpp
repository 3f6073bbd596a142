// The contents window's preview of a 1024x1024 DXT5 texture, from the entry's bytes read to the
// images: the dictionary read as the preview reads it (in full), level 0 decoded into a QImage,
// then the opaque copy and the two pixmaps the full-size view shows; against the 16 ms of one
// frame. Also a vehicle-sized dictionary's 64 thumbnails made as the preview makes them.
//   bench_preview [ITERATIONS]

#include "bench/timing.h"
#include "commands/show_command.h"
#include "formats/pixels.h"
#include "tests/support/game_files.h"
#include "window/preview_pane.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace korvex;

namespace {

using bench::Timing;
using bench::timeIt;

formats::Bytes bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void print(const char* what, const Timing& t) {
    std::printf("%-48s median %7.3f ms (min %.3f, max %.3f)\n", what, t.median, t.min, t.max);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 100;

    // Decoding costs the same whatever the blocks hold: a solid texture with its mip chain.
    test::TextureFixture t =
        test::solidTexture("big", test::TexFormat::Dxt5, 9, 1024, 1024, 11, {{10, 200, 30, 128}});
    t.rasterFormat |= 0x8000;
    const std::string big = test::textureDictionary({t});
    std::size_t checksum = 0;

    const commands::EntryContent once = commands::readContent(bytesOf(big));
    const Timing decodeOnly = timeIt(iterations, [&] {
        const auto i = formats::decode(bytesOf(big), once.dictionary->textures[0], 0);
        checksum += i ? i->rgba[4] : 0;
    });
    const Timing image = timeIt(iterations, [&] {
        const commands::EntryContent c = commands::readContent(bytesOf(big));
        const QImage i = window::textureImage(bytesOf(big), c.dictionary->textures[0], 0);
        checksum += static_cast<std::size_t>(i.width());
    });
    const Timing full = timeIt(iterations, [&] {
        const commands::EntryContent c = commands::readContent(bytesOf(big));
        const formats::Texture& texture = c.dictionary->textures[0];
        const QImage i = window::textureImage(bytesOf(big), texture, 0);
        window::FullSizeImages both = window::fullSizeImages(i);
        const QPixmap with = QPixmap::fromImage(std::move(both.withAlpha));
        const QPixmap without = QPixmap::fromImage(std::move(both.withoutAlpha));
        checksum += static_cast<std::size_t>(with.width() + without.width());
    });

    std::vector<test::TextureFixture> vehicle;
    for (int i = 0; i < 64; ++i) {
        test::TextureFixture v = test::solidTexture("tex" + std::to_string(i), test::TexFormat::Dxt1,
                                                    9, 256, 256, 9, {{200, 40, 40, 255}});
        v.rasterFormat |= 0x8000;
        vehicle.push_back(std::move(v));
    }
    const std::string dictionary = test::textureDictionary(vehicle);
    const Timing thumbnails = timeIt(iterations, [&] {
        const commands::EntryContent c = commands::readContent(bytesOf(dictionary));
        for (const formats::Texture& each : c.dictionary->textures) {
            const QImage i = window::textureImage(
                bytesOf(dictionary), each,
                formats::levelForSide(each, window::PreviewPane::kThumbnailSide));
            const QPixmap p = QPixmap::fromImage(i.scaled(window::PreviewPane::kThumbnailSide,
                                                          window::PreviewPane::kThumbnailSide,
                                                          Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
            checksum += static_cast<std::size_t>(p.width());
        }
    });

    print("1024x1024 DXT5: its RGBA decoded alone", decodeOnly);
    print("1024x1024 DXT5: read + decode into a QImage", image);
    print("  + the opaque copy, both as pixmaps (full view)", full);
    print("64-texture dictionary: read + 64 thumbnails", thumbnails);
    std::printf("(one frame: 16 ms; checksum %zu)\n", checksum);
    return 0;
}
