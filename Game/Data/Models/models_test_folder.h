#pragma once
// A client folder written once for a test suite and shared by its tests: a suite derives from
// SuiteFolder and, in its SetUpTestSuite, fills a builder and calls open_folder.
#include <gtest/gtest.h>

#include <string>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model_file.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv::testing {

class SuiteFolder : public ::testing::Test {
protected:
    // Adds the area and lobby archives every client folder needs, writes the folder and opens it.
    static void open_folder(const char* name, kv1::data::fixtures::FolderBuilder& b) {
        dir_ = new kv1::data::fixtures::TempFolder(name);
        b.add_entry(kv1::data::Kind::area, "a.kvf", "area.txt", {1});
        b.add_entry(kv1::data::Kind::lobby, "l.kvf", "lobby.txt", {1});
        std::string error;
        ASSERT_TRUE(b.write(dir_->path(), &error)) << error;
        folder_ = new kv1::data::ClientFolder;
        ASSERT_TRUE(folder_->set_folder(dir_->path()));
    }
    static void TearDownTestSuite() {
        delete folder_;
        delete dir_;
        folder_ = nullptr;
        dir_ = nullptr;
    }
    static inline kv1::data::fixtures::TempFolder* dir_ = nullptr;
    static inline kv1::data::ClientFolder* folder_ = nullptr;
};

// One triangle bound wholly to a node: the least mesh a builder takes.
inline kv::ModelFile::Mesh triangle_on(uint32_t node) {
    kv::ModelFile::Submesh s;
    s.vertices = {{{0, 0, 0}, {0, 1, 0}, {0, 0}, 0}, {{1, 0, 0}, {0, 1, 0}, {1, 0}, 0}, {{0, 1, 0}, {0, 1, 0}, {0, 1}, 0}};
    s.indices = {0, 1, 2};
    kv::ModelFile::Mesh m;
    m.node = node;
    m.vertex_count = 3;
    m.submeshes = {s};
    return m;
}

}  // namespace kv::testing
