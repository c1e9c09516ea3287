/*
 * Turns the text of a server configuration and of an identity file into ServerOptions. The
 * document form of apply_server_config hands the global section to the section form, which matches
 * each key and writes the field straight into the options. The identity file is read separately by
 * read_identity_file, since the configuration only yields its path. anchor_paths belongs after the
 * configuration is applied, because a path set later would stay relative to the working directory.
 */
#include "Game/Server/Core/server_config.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Engine/Core/strings.h"

namespace lkvs {

namespace {

// Succeeds only when the whole trimmed text is one number that fits T; otherwise out keeps its old
// value.
template <class T>
bool read_number(std::string_view text, T& out) {
    const std::string_view trimmed = eng::trim(text);
    if (trimmed.empty()) return false;
    T v{};
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, v);
    // A number followed by anything else leaves ptr short of end, so "30s" is refused. A value too
    // large for T sets ec: "70000" fails for the 16-bit port instead of wrapping.
    if (ec != std::errc() || ptr != end) return false;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars accepts "inf" and "nan" for floating types, which would otherwise slip into
        // limits and periods.
        if (!std::isfinite(v)) return false;
    }
    out = v;
    return true;
}

// The std::string copy supplies the terminating zero that make_path's C string needs and a
// string_view does not promise.
std::filesystem::path path_of(std::string_view text) { return make_path(std::string(eng::trim(text)).c_str()); }

}  // namespace

// Stops at the first value that does not read, and entries before it stay applied. Range tests run
// after the field is written, so "slots = -1" returns false with -1 already stored: options must
// not be used after a failure.
bool apply_server_config(const eng::cfg::Section& section, ServerOptions& o, std::filesystem::path* identity_file,
                         std::string* error, std::vector<std::string>* unknown) {
    // Entries apply in their stored order, so a repeated key ends with its last value.
    for (const eng::cfg::Entry& e : section.entries) {
        const std::string& k = e.key;
        const std::string_view v = e.value;
        bool ok = true;
        auto text = [&](std::string& field) { field.assign(eng::trim(v)); };
        if (k == "service_address" || k == "kesl") text(o.service_address);
        else if (k == "server_id") ok = read_number(v, o.server_id);
        else if (k == "identity") {
            // The path goes to the caller, not into the options, so anchor_paths does not reach
            // it. With a null pointer the key still counts as known.
            if (identity_file) *identity_file = path_of(v);
        } else if (k == "identity_required") ok = eng::parse_bool(v, o.identity_required);
        else if (k == "name") text(o.name);
        else if (k == "motd") text(o.motd);
        else if (k == "region") text(o.region);
        else if (k == "listed") ok = eng::parse_bool(v, o.listed);
        else if (k == "no_progress") ok = eng::parse_bool(v, o.no_progress);
        else if (k == "bind_address") text(o.bind_address);
        else if (k == "port") ok = read_number(v, o.port);
        else if (k == "public_address") text(o.public_address);
        else if (k == "public_port") ok = read_number(v, o.public_port);
        else if (k == "slots") ok = read_number(v, o.slots) && o.slots >= 0;
        else if (k == "extra_connections") ok = read_number(v, o.extra_connections) && o.extra_connections >= 0;
        else if (k == "min_rank") ok = read_number(v, o.min_rank);
        else if (k == "max_rank") ok = read_number(v, o.max_rank);
        else if (k == "min_kd") ok = read_number(v, o.min_kd) && o.min_kd >= 0;
        else if (k == "password") o.password.assign(v);  // as written: blanks may be part of it
        else if (k == "accounts_dir") o.accounts_dir = path_of(v);
        else if (k == "staff_file") o.staff_file = path_of(v);
        else if (k == "channels_file") o.channels_file = path_of(v);
        else if (k == "shop_file") o.shop_file = path_of(v);
        else if (k == "pack_flags") ok = read_number(v, o.pack_flags);
        else if (k == "packs_dir") o.packs_dir = path_of(v);
        else if (k == "pack_upload_kbps") ok = read_number(v, o.pack_upload_kbps);
        else if (k == "pack_upload_peers") ok = read_number(v, o.pack_upload_peers);
        else if (k == "recordings_dir") o.recordings_dir = path_of(v);
        else if (k == "recordings_days") ok = read_number(v, o.recordings_days) && o.recordings_days >= 0;
        else if (k == "client_data") o.client_data = path_of(v);
        else if (k == "client_data_required") ok = eng::parse_bool(v, o.client_data_required);
        else if (k == "clan_members") ok = read_number(v, o.clan_members);
        else if (k == "ready_wait") ok = read_number(v, o.ready_wait);
        else if (k == "heartbeat_period") ok = read_number(v, o.heartbeat_period) && o.heartbeat_period > 0;
        else if (k == "reach_check_period") ok = read_number(v, o.reach_check_period) && o.reach_check_period > 0;
        else if (unknown) unknown->push_back(k);
        if (!ok) {
            // Only the key is named: a value may be the password.
            if (error) *error = "the value of " + k + " does not read";
            return false;
        }
    }
    return true;
}

// Only global entries can change options or cause a failure. With unknown given, entries of named
// sections are reported even if the key is known globally: port under section web comes back as
// "[web] port".
bool apply_server_config(const eng::cfg::Document& doc, ServerOptions& options, std::filesystem::path* identity_file,
                         std::string* error, std::vector<std::string>* unknown) {
    if (!apply_server_config(doc.global(), options, identity_file, error, unknown)) return false;
    for (const eng::cfg::Section& section : doc.sections) {
        // The global section may itself be among doc.sections; comparing addresses keeps its
        // entries from being reported a second time.
        if (&section == &doc.global() || !unknown) continue;
        for (const eng::cfg::Entry& e : section.entries) unknown->push_back("[" + section.name + "] " + e.key);
    }
    return true;
}

// Both values are checked before either is stored, so a failure leaves options untouched. On
// success the id replaces any server_id the configuration set earlier.
bool read_identity_file(const std::filesystem::path& path, ServerOptions& options, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = path.string() + ": " + std::move(text);
        return false;
    };
    const auto text = eng::fs::read_text(path);
    if (!text) return fail("cannot be read");
    eng::cfg::Document doc;
    std::string why;
    if (!doc.parse(*text, &why)) return fail(why);
    uint64_t id = 0;
    // Zero is refused like an unreadable number, so an identity always carries a nonzero id.
    if (!read_number(doc.global().find("server_id"), id) || id == 0) return fail("no server_id");
    std::array<uint8_t, 32> seed{};
    const std::string_view hex = eng::trim(doc.global().find("seed"));
    // Two digits make one byte, so 64 digits fill the 32-byte seed exactly.
    if (hex.size() != 64 || !eng::hex_decode(hex, seed)) return fail("no seed of 64 hex digits");
    options.server_id = id;
    options.identity = lkv::ServerKey::from_seed(seed);
    return true;
}

// Relative paths become relative to folder: with "conf", the default "accounts" becomes
// "conf/accounts". Absolute paths stay as they are. Call it once, since a relative folder would be
// prefixed again.
void anchor_paths(ServerOptions& o, const std::filesystem::path& folder) {
    for (std::filesystem::path* p : {&o.accounts_dir, &o.staff_file, &o.channels_file, &o.shop_file, &o.packs_dir,
                                     &o.recordings_dir, &o.client_data}) {
        // An empty path means unset and must stay empty; joining it to folder would make it name
        // the folder itself.
        if (!p->empty() && p->is_relative()) *p = folder / *p;
    }
}

}  // namespace lkvs
