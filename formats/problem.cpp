/*
 * Maps each fault and part to a fixed lower-case, hyphenated word through plain switches, keeping
 * no state.
 */
#include "formats/problem.h"

namespace korvex::formats {

// The views point at string literals, so they stay valid for the whole run and callers may keep
// them. Since the words also go into JSON, changing one changes what its readers see.
std::string_view faultName(Fault fault) {
    switch (fault) {
    case Fault::Truncated:
        return "truncated";
    case Fault::SizePastEnd:
        return "size-past-end";
    case Fault::CountPastEnd:
        return "count-past-end";
    case Fault::Missing:
        return "missing";
    case Fault::BadValue:
        return "bad-value";
    case Fault::TooLarge:
        return "too-large";
    case Fault::TooDeep:
        return "too-deep";
    case Fault::Unsupported:
        return "unsupported";
    }
    // Reached just for a value outside the enumeration, such as one cast from a number. With no
    // default case above, a compiler can warn when a new Fault lacks a name.
    return "unknown";
}

// Built like faultName: a new Part needs its case here, or it is reported as "unknown".
std::string_view partName(Part part) {
    switch (part) {
    case Part::Chunk:
        return "chunk";
    case Part::TextureDictionary:
        return "texture-dictionary";
    case Part::TextureNative:
        return "texture-native";
    case Part::Palette:
        return "palette";
    case Part::MipLevel:
        return "mip-level";
    case Part::Clump:
        return "clump";
    case Part::FrameList:
        return "frame-list";
    case Part::Frame:
        return "frame";
    case Part::GeometryList:
        return "geometry-list";
    case Part::Geometry:
        return "geometry";
    case Part::MaterialList:
        return "material-list";
    case Part::Material:
        return "material";
    case Part::Texture:
        return "texture";
    case Part::String:
        return "string";
    case Part::Atomic:
        return "atomic";
    case Part::Extension:
        return "extension";
    case Part::CollisionModel:
        return "collision-model";
    case Part::Spheres:
        return "spheres";
    case Part::Boxes:
        return "boxes";
    case Part::Lines:
        return "lines";
    case Part::Vertices:
        return "vertices";
    case Part::Faces:
        return "faces";
    case Part::FaceGroups:
        return "face-groups";
    case Part::ShadowMesh:
        return "shadow-mesh";
    }
    return "unknown";
}

} // namespace korvex::formats
