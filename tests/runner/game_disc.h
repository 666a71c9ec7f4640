// The disc the CD-image tests make of every form: three files in two
// directories as genisoimage writes them (GAMEDISC), the image's bytes, the
// same as raw Mode 1 sectors, and a run of the runner on any form of it
// with its JSON report.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "tests/raw_sector_maker.h"
#include "tests/runner/runner_support.h"

class GameDisc : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(t / "tree/README.TXT", 1000);
        WriteFile(t / "tree/GAME/DATA.BIN", 150000);
        WriteFile(t / "tree/GAME/LEVELS/ONE.LVL", 70000);
        ASSERT_EQ(0, system(("genisoimage -quiet -V GAMEDISC -o '" + t / "disc.iso" + "' '" + t / "tree" + "'").c_str()));
        iso = ReadFile(t / "disc.iso");
        raw1 = RawImageOf(iso, RawMode::Mode1);
        std::filesystem::create_directories(t / "work");
    }

    struct Run {
        Result result;
        nlohmann::json report;
    };
    Run RunOn(const std::string& disc, const std::string& level = "/2") {
        Run r;
        r.result = RunKormilan({disc, level, "--report", t / "work/r.json"}, t / "work");
        if (std::filesystem::exists(t / "work/r.json")) r.report = nlohmann::json::parse(ReadFile(t / "work/r.json"));
        std::filesystem::remove(t / "work/r.json");
        return r;
    }

    TempDir t;
    std::string iso, raw1;
};
