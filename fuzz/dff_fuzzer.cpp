// The model reader on any bytes: every count it gives is one of things it found, and the texture
// names are the textured materials' names, each once.

#include "formats/model.h"

#include <cstdlib>

using namespace korvex::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    const auto model = readModel(bytes);
    if (!model) return 0;
    std::size_t textured = 0;
    for (const Clump& c : model->clumps) {
        if (c.offset >= size) std::abort();
        for (const Geometry& g : c.geometries) {
            for (const std::uint32_t slot : g.materialSlots)
                if (slot >= g.materials.size()) std::abort();
            for (const Material& m : g.materials) {
                if (m.texture.size() > kMaxNameBytes) std::abort();
                textured += m.textured && !m.texture.empty();
            }
        }
        for (const Frame& f : c.frames)
            if (f.name.size() > kMaxNameBytes) std::abort();
        if (c.collision)
            for (const CollisionModel& m : c.collision->models)
                if (m.offset >= size) std::abort();
    }
    if (model->textureNames().size() > textured) std::abort();
    if (model->problems.list.size() > kMaxProblems) std::abort();
    return 0;
}
