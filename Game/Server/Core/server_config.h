#pragma once
// Server options from a ".cfg" document whose keys are the options' names, and the identity file
// that holds the server's id and signing key. Used by the `lkvs` command.
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Core/cfg.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

// Takes the keys of the section that name an option ("kesl" also names `service_address`;
// "identity" names the identity file, returned through identity_file). Other keys are skipped
// and, in file order, appended to unknown. False, naming the key, for a value that does not
// read; the options then hold what was read before it.
bool apply_server_config(const eng::cfg::Section& section, ServerOptions& options,
                         std::filesystem::path* identity_file, std::string* error,
                         std::vector<std::string>* unknown = nullptr);

// The whole file: its keys before any [section] line, as apply_server_config takes them. The
// server has no sections, so every key under one is named in unknown as "[section] key".
bool apply_server_config(const eng::cfg::Document& doc, ServerOptions& options,
                         std::filesystem::path* identity_file, std::string* error,
                         std::vector<std::string>* unknown);

// "server_id = N" and "seed = <64 hex digits>" (the Ed25519 seed); sets `server_id` and
// `identity`. False with a reason when the file cannot be read or either value is missing or bad.
bool read_identity_file(const std::filesystem::path& path, ServerOptions& options, std::string* error);

// Relative file and folder options are taken as inside `folder`.
void anchor_paths(ServerOptions& options, const std::filesystem::path& folder);

}  // namespace lkvs
