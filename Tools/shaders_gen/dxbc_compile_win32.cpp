// The Windows half of shaders_gen --dxbc: compiles entry points of one HLSL file to shader model
// 5.0 containers with the system's D3DCompile (Wine's when run from scripts) and writes them to
// standard output, a line each, for the generator to turn into source:
//   dxbc NAME SIZE HEX
//   refused NAME: the compiler's first message line
//   dxbc_compile FILE.hlsl ENTRY...
// The exit code is the number of refused entries (2 for a usage or file error).
#include <windows.h>
#include <d3dcompiler.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dxbc_compile FILE.hlsl ENTRY...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dxbc_compile: cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream s;
    s << in.rdbuf();
    const std::string source = s.str();
    int refused = 0;
    for (int i = 2; i < argc; ++i) {
        const char* name = argv[i];
        const char* profile = std::strncmp(name, "vs_", 3) == 0 ? "vs_5_0" : "ps_5_0";
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        HRESULT hr = D3DCompile(source.data(), source.size(), name, nullptr, nullptr, name, profile,
                                D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
        if (FAILED(hr) || !code) {
            std::string text = errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()),
                                                    errors->GetBufferSize())
                                      : "D3DCompile failed";
            text = text.substr(0, text.find('\n'));
            while (!text.empty() && (text.back() == '\r' || text.back() == '\0')) text.pop_back();
            std::printf("refused %s: %s\n", name, text.c_str());
            ++refused;
        } else {
            const uint8_t* p = static_cast<const uint8_t*>(code->GetBufferPointer());
            const size_t n = code->GetBufferSize();
            std::string hex(n * 2, '0');
            static constexpr char kDigits[] = "0123456789abcdef";
            for (size_t k = 0; k < n; ++k) {
                hex[2 * k] = kDigits[p[k] >> 4];
                hex[2 * k + 1] = kDigits[p[k] & 15];
            }
            std::printf("dxbc %s %zu %s\n", name, n, hex.c_str());
        }
        if (code) code->Release();
        if (errors) errors->Release();
    }
    std::fflush(stdout);
    return refused;
}
