// make_client_folder: writes a synthetic Stonewatch client folder (every byte generated) into
// the given folder, for tests and for starting the program without the real game.
//   make_client_folder [--check] [--packs <packs folder>] <folder>
// --check reads every archive entry and file back afterwards and builds every model kind;
// --packs also writes a packs folder with one valid pack.
#include <cstdio>
#include <cstring>
#include <string>

#include "Game/Data/Archives/client_folder.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/folder_models.h"
#include "Tools/fixtures/folder_weapon_models.h"
#include "Tools/fixtures/packs_folder_writer.h"

int main(int argc, char** argv) {
    bool check = false;
    const char* folder = nullptr;
    const char* packs = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) check = true;
        else if (std::strcmp(argv[i], "--packs") == 0 && i + 1 < argc) packs = argv[++i];
        else if (!folder && argv[i][0] != '-') folder = argv[i];
        else folder = nullptr, argc = 0;
    }
    if (!folder) {
        std::fprintf(stderr, "usage: make_client_folder [--check] [--packs <packs folder>] <folder>\n");
        return 2;
    }
    auto builder = kv1::data::fixtures::standard_client_folder();
    std::string error;
    if (!builder.write(folder, &error)) {
        std::fprintf(stderr, "make_client_folder: %s\n", error.c_str());
        return 1;
    }
    std::printf("make_client_folder: wrote %zu archive entries and %zu files into %s\n",
                builder.entries().size(), builder.files().size(), folder);
    if (packs) {
        if (!kv1::data::fixtures::write_packs_folder(packs, &error)) {
            std::fprintf(stderr, "make_client_folder: %s\n", error.c_str());
            return 1;
        }
        std::printf("make_client_folder: wrote a packs folder into %s\n", packs);
    }
    if (check) {
        std::string report;
        if (!kv1::data::fixtures::verify_client_folder(builder, folder, &report)) {
            std::fprintf(stderr, "make_client_folder: check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: check passed: %s\n", report.c_str());
        kv1::data::ClientFolder client;
        if (!client.set_folder(folder) || !kv1::data::fixtures::verify_folder_models(client, &report)) {
            std::fprintf(stderr, "make_client_folder: model check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: models: %s\n", report.c_str());
        if (!kv1::data::fixtures::verify_folder_weapon_models(client, &report)) {
            std::fprintf(stderr, "make_client_folder: weapon model check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: weapon models: %s\n", report.c_str());
    }
    return 0;
}
