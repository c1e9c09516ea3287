// Turns each shader bundle's HLSL source into the compiled-in bundle the devices read: every entry
// point as a GLSL ES text (glslang's HLSL front end to SPIR-V, SPIRV-Cross to GLSL ES, then our
// own names), the binding map by register, and the HLSL itself. One generated .cpp per bundle,
// byte-identical on every run.
//   shaders_gen [--root FOLDER] [--check] [--dxbc COMPILER]
// --check regenerates in memory and fails, naming the file, when a committed bundle is stale.
// DXIL needs dxc, which Debian does not carry: a bundle made here has none. Its shader model 5.0
// code (DXBC, which both Direct3D devices draw with) is a second file per bundle, <name>_dxbc.cpp:
// --dxbc makes it with hlsl_compile (vkd3d-shader, built by the hlsl_compile target). Without
// --dxbc that file is kept while it was made from the same HLSL (its "source" line), and otherwise
// written with no code (every entry then logs as missing); --check without --dxbc checks only that
// line, with --dxbc the whole file, and fails on an entry the compiler refused.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Platform/process.h"

namespace {

namespace stdfs = std::filesystem;

struct BundleSpec {
    const char* name;    // the bundle's name, and "<name>_bundle" its symbol in namespace lkv
    const char* source;  // the HLSL, relative to the root
    const char* output;  // the generated .cpp, relative to the root
    const char* dxbc;    // the generated DXBC .cpp, relative to the root
    std::map<std::string, int> versions;  // entries that need more than OpenGL ES 3.00
};

const std::vector<BundleSpec>& bundles() {
    static const std::vector<BundleSpec> list = {
        {"world", "Game/Render/Shaders/world.hlsl", "Game/Render/Shaders/world_bundle.cpp",
         "Game/Render/Shaders/world_dxbc.cpp", {}},
        // Reading one sample of a multisampled depth texture needs OpenGL ES 3.1.
        {"post", "Game/Render/Shaders/post.hlsl", "Game/Render/Shaders/post_bundle.cpp",
         "Game/Render/Shaders/post_dxbc.cpp", {{"ps_linearize_ms", 310}}},
    };
    return list;
}

struct Binding {
    char kind;  // 't', 's' or 'b'
    std::string name;
    uint32_t reg;
};

struct Entry {
    std::string name;
    std::string text;
    int version = 300;
};

bool read_text(const stdfs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Entry points are the top-level functions named vs_* or ps_*, at the start of a line.
std::vector<std::string> entry_points(const std::string& hlsl) {
    std::vector<std::string> names;
    static const std::regex re(R"((?:^|\n)[A-Za-z_][A-Za-z0-9_]*[ \t]+((?:vs|ps)_[A-Za-z0-9_]+)[ \t]*\()");
    for (auto it = std::sregex_iterator(hlsl.begin(), hlsl.end(), re); it != std::sregex_iterator();
         ++it) {
        names.push_back((*it)[1].str());
    }
    std::sort(names.begin(), names.end());  // byte order: every ps_ before every vs_
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool hlsl_to_spirv(const std::string& hlsl, const std::string& file, const std::string& entry,
                   std::vector<uint32_t>& spirv, std::string& error) {
    const bool vertex = entry.rfind("vs_", 0) == 0;
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    const char* text = hlsl.c_str();
    const int length = int(hlsl.size());
    const char* names = file.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &names, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();  // keeps the semantics as decorations
    shader.setHlslIoMapping(true);            // registers kept as bindings
    shader.setAutoMapLocations(true);
    const auto messages = EShMessages(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        error = entry + ": " + shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        error = entry + ": " + program.getInfoLog();
        return false;
    }
    glslang::SpvOptions options;
    options.generateDebugInfo = false;
    options.disableOptimizer = false;
    options.optimizeSize = false;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &options);
    return !spirv.empty();
}

std::string upper_semantic(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The tail every vertex text ends with: depth 0..1 to OpenGL's -1..1 and the picture flipped by
// the target; and the pixel texts' window position with y as the target counts it.
std::string apply_device_conventions(std::string text, bool vertex, std::string& error) {
    const size_t version_end = text.find('\n');
    size_t declare_at = version_end + 1;
    // After the precision lines, so that the uniform takes them.
    for (;;) {
        if (text.compare(declare_at, 10, "precision ") != 0) break;
        declare_at = text.find('\n', declare_at) + 1;
    }
    text.insert(declare_at, "\nuniform highp vec4 dev_Flip;\n");
    const size_t main_at = text.find("void main()");
    const size_t last = text.rfind('}');
    if (main_at == std::string::npos || last == std::string::npos || last < main_at) {
        error = "no main() in the translated text";
        return {};
    }
    if (vertex) {
        text.insert(last,
                    "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
                    "    gl_Position.y = gl_Position.y * dev_Flip.x;\n");
    } else if (text.find("gl_FragCoord") != std::string::npos) {
        size_t at = 0;
        while ((at = text.find("gl_FragCoord", at)) != std::string::npos) {
            text.replace(at, 12, "dev_FragCoord");
            at += 13;
        }
        const size_t open = text.find('{', text.find("void main()")) + 1;
        text.insert(open, "\n    dev_FragCoord = vec4(gl_FragCoord.x, dev_Flip.y + dev_Flip.z * gl_FragCoord.y, "
                          "gl_FragCoord.zw);");
        text.insert(text.find("void main()"), "highp vec4 dev_FragCoord;\n\n");
    }
    return text;
}

bool spirv_to_glsl(const std::vector<uint32_t>& spirv, const std::string& entry, int version,
                   std::vector<Binding>& bindings, std::string& out, std::string& error) {
    const bool vertex = entry.rfind("vs_", 0) == 0;
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        error = "SPIRV-Cross did not start";
        return false;
    }
    struct Release {
        spvc_context c;
        ~Release() { spvc_context_destroy(c); }
    } release{context};
    auto fail = [&](const char* what) {
        error = entry + ": " + what + ": " + spvc_context_get_last_error_string(context);
        return false;
    };
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS) {
        return fail("parse");
    }
    if (spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir,
                                     SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS) {
        return fail("compiler");
    }
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, unsigned(version));
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_TRUE);
    // Pixel texts compute centimetre positions, depth and fog: mediump is not enough on fp16
    // hardware.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_FLOAT_PRECISION_HIGHP,
                                   SPVC_TRUE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_INT_PRECISION_HIGHP,
                                   SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);

    // A texel fetch (a multisampled texture's Load) has no sampler of its own: GLSL wants one, so
    // it gets a dummy that the device's binding rule knows by name.
    spvc_variable_id dummy = 0;
    if (spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummy) != SPVC_SUCCESS) {
        return fail("dummy sampler");
    }
    if (dummy) spvc_compiler_set_name(compiler, dummy, "SPIRV_Cross_DummySampler");
    if (spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS) return fail("samplers");
    const spvc_combined_image_sampler* combined = nullptr;
    size_t combined_count = 0;
    spvc_compiler_get_combined_image_samplers(compiler, &combined, &combined_count);
    for (size_t i = 0; i < combined_count; ++i) {
        const std::string name = std::string("SPIRV_Cross_Combined") +
                                 spvc_compiler_get_name(compiler, combined[i].image_id) +
                                 spvc_compiler_get_name(compiler, combined[i].sampler_id);
        spvc_compiler_set_name(compiler, combined[i].combined_id, name.c_str());
    }

    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
        return fail("resources");
    }
    auto list = [&](spvc_resource_type type) {
        const spvc_reflected_resource* r = nullptr;
        size_t n = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &r, &n);
        return std::vector<spvc_reflected_resource>(r, r + n);
    };
    // Registers go to the binding map and out of the texts: the device binds by name.
    auto take_binding = [&](char kind, const std::string& name, SpvId id) {
        const uint32_t reg = spvc_compiler_get_decoration(compiler, id, SpvDecorationBinding);
        bindings.push_back({kind, name, reg});
        spvc_compiler_unset_decoration(compiler, id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, id, SpvDecorationDescriptorSet);
    };
    for (const auto& r : list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
        std::string cbuffer = spvc_compiler_get_name(compiler, r.base_type_id);
        if (cbuffer.rfind("type_", 0) == 0) cbuffer.erase(0, 5);
        const std::string block = "type_" + cbuffer;
        spvc_compiler_set_name(compiler, r.base_type_id, block.c_str());
        spvc_compiler_set_name(compiler, r.id, cbuffer.c_str());
        take_binding('b', block, r.id);
    }
    for (const auto& r : list(SPVC_RESOURCE_TYPE_SEPARATE_IMAGE)) take_binding('t', r.name, r.id);
    for (const auto& r : list(SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS)) {
        if (r.id != dummy) take_binding('s', r.name, r.id);  // the dummy has no register
    }
    for (const auto& r : list(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE)) {
        spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationDescriptorSet);
    }

    // Vertex inputs by semantic, values between the stages as v_ + semantic, pixel outputs by
    // location.
    for (const auto& r : list(SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
        const std::string semantic =
            upper_semantic(spvc_compiler_get_decoration_string(compiler, r.id, SpvDecorationUserSemantic));
        if (semantic.empty()) {
            error = entry + ": an input without a semantic: " + r.name;
            return false;
        }
        const std::string name = (vertex ? "in_var_" : "v_") + semantic;
        spvc_compiler_set_name(compiler, r.id, name.c_str());
    }
    const auto outputs = list(SPVC_RESOURCE_TYPE_STAGE_OUTPUT);
    for (const auto& r : outputs) {
        std::string name;
        if (vertex) {
            const std::string semantic = upper_semantic(
                spvc_compiler_get_decoration_string(compiler, r.id, SpvDecorationUserSemantic));
            if (semantic.empty()) {
                error = entry + ": an output without a semantic: " + r.name;
                return false;
            }
            name = "v_" + semantic;
        } else {
            name = "out_var_SV_Target";
            if (outputs.size() > 1) {
                name += std::to_string(spvc_compiler_get_decoration(compiler, r.id, SpvDecorationLocation));
            }
        }
        spvc_compiler_set_name(compiler, r.id, name.c_str());
    }

    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS) return fail("compile");
    out = apply_device_conventions(source, vertex, error);
    return !out.empty();
}

std::string binding_map(std::vector<Binding> all, std::string& error) {
    std::string out;
    for (char kind : {'t', 's', 'b'}) {
        std::map<std::string, uint32_t> by_name;
        for (const Binding& b : all) {
            if (b.kind != kind) continue;
            auto [it, added] = by_name.emplace(b.name, b.reg);
            if (!added && it->second != b.reg) error = b.name + " has two registers";
        }
        std::vector<std::pair<uint32_t, std::string>> ordered;
        for (const auto& [name, reg] : by_name) ordered.push_back({reg, name});
        std::sort(ordered.begin(), ordered.end());
        if (ordered.empty()) continue;
        if (!out.empty()) out += ';';
        out += kind;
        out += ':';
        for (size_t i = 0; i < ordered.size(); ++i) {
            if (i) out += ',';
            out += ordered[i].second + "=" + std::to_string(ordered[i].first);
        }
    }
    return out;
}

// A C string literal, one source line per text line.
std::string literal(const std::string& text, const char* indent) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const bool newline = end != std::string::npos;
        if (!newline) end = text.size();
        out += indent;
        out += '"';
        for (size_t i = at; i < end; ++i) {
            const char c = text[i];
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\t') {
                out += "\\t";
                continue;
            }
            out += c;
        }
        if (newline) out += "\\n";
        out += "\"\n";
        at = end + 1;
    }
    if (out.empty()) out = std::string(indent) + "\"\"\n";
    return out;
}

bool generate(const stdfs::path& root, const BundleSpec& bundle, std::string& hlsl, std::vector<std::string>& names,
              std::string& out, std::string& error) {
    if (!read_text(root / bundle.source, hlsl)) {
        error = std::string("cannot read ") + bundle.source;
        return false;
    }
    std::vector<Entry> entries;
    std::vector<Binding> bindings;
    for (const std::string& name : entry_points(hlsl)) {
        Entry e;
        e.name = name;
        auto v = bundle.versions.find(name);
        if (v != bundle.versions.end()) e.version = v->second;
        std::vector<uint32_t> spirv;
        if (!hlsl_to_spirv(hlsl, bundle.source, name, spirv, error)) return false;
        if (!spirv_to_glsl(spirv, name, e.version, bindings, e.text, error)) return false;
        entries.push_back(std::move(e));
        names.push_back(name);
    }
    if (entries.empty()) {
        error = std::string("no vs_ or ps_ entry point in ") + bundle.source;
        return false;
    }
    const std::string map = binding_map(bindings, error);
    if (!error.empty()) return false;

    std::ostringstream s;
    s << "// Generated by Tools/shaders_gen from " << bundle.source << ": do not edit.\n"
      << "#include \"Game/Render/Shaders/bundles.h\"\n\nnamespace lkv {\nnamespace {\n\n";
    s << "constexpr const char kHlsl[] =\n" << literal(hlsl, "    ") << ";\n\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        s << "// " << entries[i].name << "\nconstexpr const char kText" << i << "[] =\n"
          << literal(entries[i].text, "    ") << ";\n\n";
    }
    s << "constexpr eng::GlslEntry kGlsl[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        s << "    {\"" << entries[i].name << "\", kText" << i << ", " << entries[i].version << "},\n";
    }
    s << "};\n\n}  // namespace\n\n"
      << "// No DXIL: Debian has no DXIL compiler; a Windows build of the generator adds it. The DXBC,\n"
      << "// an entry each in this order, is in " << bundle.dxbc << ".\n"
      << "const eng::ShaderBundle " << bundle.name << "_bundle = {\n"
      << "    \"" << bundle.name << "\",\n    kHlsl,\n    kGlsl,\n    " << entries.size() << ",\n"
      << "    \"" << map << "\",\n    nullptr,\n    0,\n    " << bundle.name << "_dxbc,\n    "
      << entries.size() << ",\n};\n\n}  // namespace lkv\n";
    out = s.str();
    return true;
}

// FNV-1a over the HLSL: the DXBC file names the source it was made from.
std::string source_hash(const std::string& text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string source_line(const std::string& hlsl) { return "// source " + source_hash(hlsl) + "\n"; }

struct Dxbc {
    std::vector<uint8_t> code;  // empty: refused
    std::string why;            // the compiler's first line when refused
};

// What hlsl_compile wrote: which compiler it is ("compiler WHICH"), and for each entry "dxbc NAME
// SIZE HEX" or "refused NAME: why". False when it did not run or left an entry out.
bool compile_dxbc(const std::string& compiler, const stdfs::path& source, const std::vector<std::string>& names,
                  std::string& which, std::map<std::string, Dxbc>& out, std::string& error) {
    std::vector<std::string> argv = {compiler, source.string()};
    argv.insert(argv.end(), names.begin(), names.end());
    const int code = eng::run_process_lines(argv, [&](const std::string& raw) {
        std::string line = raw;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        std::istringstream in(line);
        std::string word, name;
        in >> word;
        if (word == "compiler") {
            std::getline(in, which);
            if (!which.empty() && which[0] == ' ') which.erase(0, 1);
            return;
        }
        in >> name;
        if (word == "dxbc") {
            size_t size = 0;
            std::string hex;
            in >> size >> hex;
            if (hex.size() != size * 2) return;
            Dxbc d;
            d.code.resize(size);
            for (size_t i = 0; i < size; ++i) d.code[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
            out[name] = std::move(d);
        } else if (word == "refused" && !name.empty() && name.back() == ':') {
            name.pop_back();
            Dxbc d;
            std::getline(in, d.why);
            if (!d.why.empty() && d.why[0] == ' ') d.why.erase(0, 1);
            out[name] = std::move(d);
        }
    });
    if (code < 0 || code > int(names.size()) || which.empty()) {
        error = "could not run " + compiler;
        return false;
    }
    for (const std::string& n : names) {
        if (!out.count(n)) {
            error = "hlsl_compile gave nothing for " + n;
            return false;
        }
    }
    return true;
}

// The DXBC file: each entry's code as bytes, a refused one without code and with the compiler's
// words above it. compiled null: the file for a source not compiled yet.
std::string dxbc_file(const BundleSpec& bundle, const std::string& hlsl, const std::vector<std::string>& names,
                      const std::string& which, const std::map<std::string, Dxbc>* compiled) {
    std::ostringstream s;
    s << "// Generated by Tools/shaders_gen --dxbc from " << bundle.source << ": do not edit.\n"
      << "// Shader model 5.0 code of each entry (vs_5_0 / ps_5_0), which the Direct3D devices draw\n"
      << "// with; an entry without code logs as missing there.\n"
      << "// compiler " << (which.empty() ? std::string("none") : which) << "\n"
      << source_line(hlsl) << "#include \"Game/Render/Shaders/bundles.h\"\n\nnamespace lkv {\n";
    std::vector<bool> has(names.size(), false);
    bool opened = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const Dxbc* d = nullptr;
        if (compiled) {
            auto it = compiled->find(names[i]);
            if (it != compiled->end()) d = &it->second;
        }
        if (!opened) {
            s << "namespace {\n";
            opened = true;
        }
        if (!d || d->code.empty()) {
            s << "\n// " << names[i] << ": "
              << (d ? "refused: " + d->why : std::string("not compiled: run shaders_gen --dxbc")) << "\n";
            continue;
        }
        has[i] = true;
        s << "\n// " << names[i] << "\nconstexpr uint8_t dxbc_" << bundle.name << "_" << names[i] << "[] = {";
        for (size_t k = 0; k < d->code.size(); ++k) {
            if (k % 16 == 0) s << "\n   ";
            char byte[8];
            std::snprintf(byte, sizeof byte, " 0x%02x,", d->code[k]);
            s << byte;
        }
        s << "\n};\n";
    }
    if (opened) s << "\n}  // namespace\n";
    s << "\nconst eng::DxilEntry " << bundle.name << "_dxbc[] = {\n";
    for (size_t i = 0; i < names.size(); ++i) {
        s << "    {\"" << names[i] << "\", ";
        if (has[i]) {
            s << "dxbc_" << bundle.name << "_" << names[i] << ", sizeof dxbc_" << bundle.name << "_" << names[i];
        } else {
            s << "nullptr, 0";
        }
        s << "},\n";
    }
    s << "};\n\n}  // namespace lkv\n";
    return s.str();
}

// Writes text to path unless it is there already; with check, only says that it differs.
bool put(const stdfs::path& root, const char* output, const std::string& text, bool check, int& status) {
    const stdfs::path path = root / output;
    std::string old;
    const bool same = read_text(path, old) && old == text;
    if (check) {
        if (!same) {
            std::fprintf(stderr, "shaders_gen: %s is stale: run shaders_gen --root <source folder>%s\n", output,
                         std::strstr(output, "_dxbc") ? " --dxbc <build>/Tools/shaders_gen/hlsl-compiler/hlsl_compile"
                                                      : "");
            status = 1;
        }
        return same;
    }
    if (same) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::fprintf(stderr, "shaders_gen: cannot write %s\n", output);
        status = 1;
        return false;
    }
    std::printf("%s\n", output);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: shaders_gen [--root FOLDER] [--check] [--dxbc COMPILER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    stdfs::path root = ".";
    bool check = false;
    std::string compiler;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            root = argv[++i];
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--dxbc") == 0 && i + 1 < argc) {
            compiler = argv[++i];
        } else {
            return usage();
        }
    }
    glslang::InitializeProcess();
    int status = 0;
    for (const BundleSpec& bundle : bundles()) {
        std::string hlsl, text, error;
        std::vector<std::string> names;
        if (!generate(root, bundle, hlsl, names, text, error)) {
            std::fprintf(stderr, "shaders_gen: bundle %s: %s\n", bundle.name, error.c_str());
            status = 1;
            continue;
        }
        put(root, bundle.output, text, check, status);
        if (!compiler.empty()) {
            std::map<std::string, Dxbc> compiled;
            std::string which;
            if (!compile_dxbc(compiler, root / bundle.source, names, which, compiled, error)) {
                std::fprintf(stderr, "shaders_gen: bundle %s: %s\n", bundle.name, error.c_str());
                status = 1;
                continue;
            }
            size_t refused = 0;
            for (const auto& [name, d] : compiled) refused += d.code.empty() ? 1 : 0;
            std::printf("%s: %zu of %zu entries compiled to DXBC\n", bundle.name, names.size() - refused,
                        names.size());
            for (const auto& [name, d] : compiled) {
                if (d.code.empty()) std::fprintf(stderr, "shaders_gen: %s refused: %s\n", name.c_str(), d.why.c_str());
            }
            // Neither a run nor a check passes with an entry left without code.
            if (refused) status = 1;
            put(root, bundle.dxbc, dxbc_file(bundle, hlsl, names, which, &compiled), check, status);
            continue;
        }
        // Without the compiler: a file made from this very source stays.
        std::string old;
        if (read_text(root / bundle.dxbc, old) && old.find(source_line(hlsl)) != std::string::npos) continue;
        put(root, bundle.dxbc, dxbc_file(bundle, hlsl, names, {}, nullptr), check, status);
    }
    glslang::FinalizeProcess();
    return status;
}
