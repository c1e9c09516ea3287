#pragma once
// A synthetic client folder on disk for the map tests: the given area entries plus a lobby
// archive, opened as a ClientFolder.
#include <gtest/gtest.h>

#include <string>

#include "Game/Data/Archives/client_folder.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv1::data::test {

class MapFolder {
public:
    MapFolder() : dir_("maps") {}

    fixtures::FolderBuilder builder;

    void add(const std::string& name, std::vector<uint8_t> bytes, const std::string& archive = "a.kvf") {
        builder.add_entry(Kind::area, archive, name, std::move(bytes));
    }
    void add(const std::string& name, const std::string& text, const std::string& archive = "a.kvf") {
        add(name, std::vector<uint8_t>(text.begin(), text.end()), archive);
    }
    // Writes everything and opens the folder.
    const ClientFolder& open() {
        builder.add_entry(Kind::lobby, "lobby.kvf", "notice.txt", {'h', 'i'});
        std::string error;
        EXPECT_TRUE(builder.write(dir_.path(), &error)) << error;
        EXPECT_TRUE(folder_.set_folder(dir_.path()));
        return folder_;
    }
    const ClientFolder& folder() const { return folder_; }

private:
    fixtures::TempFolder dir_;
    ClientFolder folder_;
};

}  // namespace kv1::data::test
