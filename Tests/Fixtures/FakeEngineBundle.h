// A bundle folder of a test's own for the built application: its resolver
// engine is the kit's fake engine (fake_engine.py as the server and as the
// update script, an empty JavaScript runner), its page scan helper is the
// built one, and its Info.json names an identifier that is not the release
// one.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane::fixtures {

// Lays the bundle out in folder (which exists); throws when it cannot.
void writeFakeEngineBundle(const std::filesystem::path& folder, const std::string& identifier);

// The bundle's engine folder.
std::filesystem::path fakeEngineDir(const std::filesystem::path& folder);

// How the fake engine in folder answers from now on (see fake_engine.py).
void writeFakeEngineCatalogue(const std::filesystem::path& folder, const std::string& json);
void writeFakeEngineCatalogue(const std::filesystem::path& folder,
                              const nlohmann::ordered_json& catalogue);

} // namespace orvane::fixtures
