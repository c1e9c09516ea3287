/*
 * Makes the OpenGL ES back end's choices from plain numbers and strings, without a GL call and
 * without keeping anything between calls. Most functions stand alone, but two work as a pair: the
 * binding map parser turns a text into lists of names and registers, and the combined sampler
 * matcher searches those lists to split a uniform's name into its texture and sampler. The fence
 * wait reaches the driver only through the callback it is given.
 */
#include "Engine/Render/gles_rules.h"

#include <cstdlib>
#include <cstring>

namespace eng::gles {

// A null name counts as "opengl", and an unknown name ends at the same default.
uint32_t angle_platform_type(const char* name) {
    std::string_view n = name ? name : "opengl";
    if (n == "vulkan") return 0x3450;  // EGL_PLATFORM_ANGLE_TYPE_VULKAN_ANGLE
    if (n == "d3d11") return 0x3208;   // EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE
    return 0x320D;                     // EGL_PLATFORM_ANGLE_TYPE_OPENGL_ANGLE
}

size_t choose_config(std::span<const ConfigSizes> configs) {
    size_t choice = 0;
    for (size_t i = 0; i < configs.size(); ++i) {
        const ConfigSizes& c = configs[i];
        if (c.red == 8 && c.green == 8 && c.blue == 8 && c.depth == 0) {
            choice = i;
            // Alpha sizes 8, 8, 0, 8 choose index 2: the first two only replace the choice, the
            // third ends the search.
            if (c.alpha == 0) break;
        }
    }
    return choice;
}

// The search is case-sensitive, and 0 means that no known vendor was found.
uint32_t vendor_from_gl_vendor(std::string_view vendor) {
    if (vendor.find("Qualcomm") != std::string_view::npos) return 0x5143;
    if (vendor.find("ARM") != std::string_view::npos) return 0x13B5;
    if (vendor.find("Google") != std::string_view::npos) return 0x1AE0;
    return 0;
}

uint32_t vendor_from_description(std::string_view d) {
    if (d.find("Intel") != std::string_view::npos) return 0x8086;
    if (d.find("NVIDIA") != std::string_view::npos) return 0x10DE;
    if (d.find("AMD") != std::string_view::npos || d.find("Radeon") != std::string_view::npos) {
        return 0x1002;
    }
    return 0;
}

// The text "t:a=0,b=1;s:c=2;u:d=3" gives textures a=0 and b=1, sampler c=2 and block d=3. Any
// group letter other than t and s goes to the blocks.
BindingMap parse_binding_map(const char* text) {
    BindingMap map;
    if (!text) return map;
    std::string_view all = text;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view group = all.substr(start, end - start);
        // Moved on before the checks, so that each continue reaches the next group. After the last
        // group it is one past the size, which ends the loop.
        start = end + 1;
        if (group.size() < 3 || group[1] != ':') continue;
        auto& list = group[0] == 't' ? map.textures : group[0] == 's' ? map.samplers : map.blocks;
        std::string_view items = group.substr(2);
        size_t item_start = 0;
        while (item_start <= items.size()) {
            size_t item_end = items.find(',', item_start);
            if (item_end == std::string_view::npos) item_end = items.size();
            std::string_view item = items.substr(item_start, item_end - item_start);
            item_start = item_end + 1;
            size_t eq = item.find('=');
            if (item.empty() || eq == std::string_view::npos) continue;
            // atoi semantics: leading digits only, 0 when there are none.
            std::string number(item.substr(eq + 1));
            list.emplace_back(std::string(item.substr(0, eq)), int32_t(std::atoi(number.c_str())));
        }
    }
    return map;
}

// The two registers are written only on a match; otherwise they keep the caller's values.
Combined match_combined_sampler(std::string_view uniform, const BindingMap& map,
                                int32_t& texture_register, int32_t& sampler_register) {
    constexpr std::string_view prefix = "SPIRV_Cross_Combined";
    if (uniform.size() < prefix.size() || uniform.substr(0, prefix.size()) != prefix) {
        return Combined::not_combined;
    }
    std::string_view rest = uniform.substr(prefix.size());
    size_t best_length = 0;
    bool found = false;
    for (const auto& [texture, t_reg] : map.textures) {
        if (rest.substr(0, texture.size()) != texture) continue;
        std::string_view remainder = rest.substr(texture.size());
        int32_t s_reg = 0;
        bool sampler_found = false;
        if (remainder == "SPIRV_Cross_DummySampler") {
            s_reg = -1;
            sampler_found = true;
        } else {
            for (const auto& [sampler, reg] : map.samplers) {
                if (sampler == remainder) {
                    s_reg = reg;  // the last equal entry counts
                    sampler_found = true;
                }
            }
        }
        if (!sampler_found) continue;
        // With textures "a" and "ab" and samplers "bc" and "c", the rest "abc" can be split both
        // ways, and "ab" with "c" wins. For two entries of the same name the first one stays.
        if (!found || texture.size() > best_length) {
            found = true;
            best_length = texture.size();
            texture_register = t_reg;
            sampler_register = s_reg;
        }
    }
    return found ? Combined::matched : Combined::unmatched;
}

std::string with_version_line(std::string_view text, int32_t version) {
    std::string out(text);
    size_t at = out.find("#version ");
    if (at == std::string::npos) return out;
    size_t end = out.find('\n', at);
    // The newline itself is kept, so the lines of the shader keep their numbers.
    if (end == std::string::npos) end = out.size();
    out.replace(at, end - at, "#version " + std::to_string(version) + " es");
    return out;
}

int32_t max_samples_for(int32_t requested, bool multisample_storage, int32_t max_samples) {
    if (!multisample_storage || requested < 2) return 1;
    // A request of 8 with a limit of 4 gives 4, and 6 gives 3. A limit of 0 still ends at 1.
    int32_t n = requested;
    while (n > max_samples && n > 1) n /= 2;
    return n < 2 ? 1 : n;
}

FenceWaitResult wait_fence_in_steps(const std::function<FenceAnswer()>& wait_once,
                                    int32_t max_steps) {
    FenceWaitResult result;
    for (;;) {
        FenceAnswer answer = wait_once();
        if (answer == FenceAnswer::signalled) {
            result.signalled = true;
            return result;
        }
        if (answer == FenceAnswer::failed) return result;
        // Counts the time-out that just happened: with max_steps 3 there are at most three waits,
        // and with 0 there is still one.
        if (++result.timeouts >= max_steps) return result;
    }
}

}  // namespace eng::gles
