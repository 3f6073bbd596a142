#pragma once
// What every korvex-cli --json document shares: its first member, "schemaVersion", the version of
// the schema it follows (packaging/korvex-cli.schema.json, whose own "schemaVersion" it is; raised
// whenever a document changes in a way a reader could trip on), and names and paths as bytes.

#include "cli/report_commands.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace korvex::cli {

inline constexpr int kSchemaVersion = 1;

// A new document: {"schemaVersion": kSchemaVersion}, its members to follow.
inline nlohmann::ordered_json newDocument() {
    nlohmann::ordered_json doc;
    doc["schemaVersion"] = kSchemaVersion;
    return doc;
}

// Bytes as every document gives them: `key` the text when they are UTF-8 (else null), and
// `key`Hex their hex digits always.
inline void putBytes(nlohmann::ordered_json& object, const char* key, std::string_view bytes) {
    object[key] = isUtf8(bytes) ? nlohmann::ordered_json(std::string(bytes))
                                : nlohmann::ordered_json(nullptr);
    object[std::string(key) + "Hex"] = hexOf(bytes);
}

} // namespace korvex::cli
