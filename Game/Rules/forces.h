#pragma once
// The force (soldier) catalog: 12 built-in forces plus pack forces numbered 128..254.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lkv {

struct ForceDef {
    uint8_t number = 0;
    std::string code;    // body model base name of built-in forces ("delta"); pack: "x:<pack>:<name>"
    std::string model;   // pack forces only
    std::string title;   // display title
    std::string name;    // shown in messages
    std::string nation;
    std::string art;     // pack forces: the built-in code whose art they use
    std::string mark;    // replaces the code in the mark sprite's name when not empty
    uint32_t price = 0;  // SP; 0 = everyone has it
    float speed = 1;     // run speed factor
    float upper_defense = 0;   // fractions 0..0.05
    float lower_defense = 0;
    float avoid_headshot = 0;
    std::string pack;    // pack id; "" built-in

    bool is_pack() const { return number >= 128; }
    // The model, or the code when the force has no model of its own.
    const std::string& body_model() const { return model.empty() ? code : model; }
};

std::span<const ForceDef> forces();  // never empty; only the first is free
// 0..11 built-in; bytes below -1 as signed (128..254) from the calling thread's registry.
const ForceDef* force_by_number(uint8_t number);
const ForceDef* force_by_code(std::string_view code);  // built-in only, exact text
std::vector<const ForceDef*> all_forces();
// 2 for the force whose body model is "mulan" (the woman), else 1.
uint8_t force_body_kind(const ForceDef& force);
uint8_t force_body_kind(uint8_t number);

}  // namespace lkv
