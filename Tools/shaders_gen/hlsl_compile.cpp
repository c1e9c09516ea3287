// The compiler half of shaders_gen --dxbc on Linux: compiles entry points of one HLSL file to shader
// model 5.0 containers with vkd3d-shader (built from Debian's source by build-hlsl-compiler.sh) and
// writes them to standard output, a line each, for the generator to turn into source:
//   compiler WHICH (the library's version, and the source it was built from)
//   dxbc NAME SIZE HEX
//   refused NAME: the compiler's first message line
//   hlsl_compile [--asm] FILE.hlsl ENTRY...
// --asm writes each entry's disassembly instead. The exit code is the number of refused entries
// (2 for a usage or file error).
#include <vkd3d_shader.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// The library's debug channel reads its level from this variable; the program it is built into names
// it.
extern "C" const char* const vkd3d_dbg_env_name = "VKD3D_SHADER_DEBUG";

namespace {

// The library's own notes on what it has not learnt yet ("fixme" lines): the compiler's errors
// come back with each compile, so the notes are dropped.
void drop_notes(const char*, va_list) {}

struct Result {
    int status = 0;
    std::string code;
    std::string messages;
};

Result compile(const std::string& source, const char* name, bool assembly) {
    const bool vertex = std::strncmp(name, "vs_", 3) == 0;
    vkd3d_shader_hlsl_source_info hlsl{};
    hlsl.type = VKD3D_SHADER_STRUCTURE_TYPE_HLSL_SOURCE_INFO;
    hlsl.entry_point = name;
    hlsl.profile = vertex ? "vs_5_0" : "ps_5_0";
    // A fixed language level: the same source gives the same bytes whatever the library's defaults.
    const vkd3d_shader_compile_option options[] = {
        {VKD3D_SHADER_COMPILE_OPTION_API_VERSION, VKD3D_SHADER_API_VERSION_1_14},
        {VKD3D_SHADER_COMPILE_OPTION_STRIP_DEBUG, 1},
    };
    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &hlsl;
    info.source.code = source.data();
    info.source.size = source.size();
    info.source_type = VKD3D_SHADER_SOURCE_HLSL;
    info.target_type = VKD3D_SHADER_TARGET_DXBC_TPF;
    info.options = options;
    info.option_count = sizeof options / sizeof options[0];
    info.log_level = VKD3D_SHADER_LOG_ERROR;
    info.source_name = name;
    Result r;
    vkd3d_shader_code out{};
    char* messages = nullptr;
    r.status = vkd3d_shader_compile(&info, &out, &messages);
    if (messages) r.messages = messages;
    vkd3d_shader_free_messages(messages);
    if (r.status >= 0 && assembly) {
        vkd3d_shader_compile_info back{};
        back.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
        back.source = out;
        back.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
        back.target_type = VKD3D_SHADER_TARGET_D3D_ASM;
        back.log_level = VKD3D_SHADER_LOG_ERROR;
        vkd3d_shader_code text{};
        r.status = vkd3d_shader_compile(&back, &text, nullptr);
        vkd3d_shader_free_shader_code(&out);
        out = text;
    }
    if (r.status >= 0) r.code.assign(static_cast<const char*>(out.code), out.size);
    vkd3d_shader_free_shader_code(&out);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool assembly = argc > 1 && std::strcmp(argv[1], "--asm") == 0;
    if (assembly) ++first;
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: hlsl_compile [--asm] FILE.hlsl ENTRY...\n");
        return 2;
    }
    std::ifstream in(argv[first], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "hlsl_compile: cannot read %s\n", argv[first]);
        return 2;
    }
    std::ostringstream s;
    s << in.rdbuf();
    const std::string source = s.str();
    vkd3d_shader_set_log_callback(drop_notes);
#ifndef LKV_COMPILER_SOURCE
#define LKV_COMPILER_SOURCE "an unnamed source"
#endif
    if (!assembly) {
        std::printf("compiler %s, built from %s\n", vkd3d_shader_get_version(nullptr, nullptr), LKV_COMPILER_SOURCE);
    }
    int refused = 0;
    for (int i = first + 1; i < argc; ++i) {
        const char* name = argv[i];
        const Result r = compile(source, name, assembly);
        if (r.status < 0 || r.code.empty()) {
            std::string text = r.messages.empty() ? "vkd3d_shader_compile failed" : r.messages;
            text = text.substr(0, text.find('\n'));
            std::printf("refused %s: %s\n", name, text.c_str());
            ++refused;
        } else if (assembly) {
            std::printf("// %s\n%s\n", name, r.code.c_str());
        } else {
            static constexpr char kDigits[] = "0123456789abcdef";
            std::string hex(r.code.size() * 2, '0');
            for (size_t k = 0; k < r.code.size(); ++k) {
                const auto b = static_cast<unsigned char>(r.code[k]);
                hex[2 * k] = kDigits[b >> 4];
                hex[2 * k + 1] = kDigits[b & 15];
            }
            std::printf("dxbc %s %zu %s\n", name, r.code.size(), hex.c_str());
        }
    }
    std::fflush(stdout);
    return refused;
}
