// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The name a table's row gives its test, so that a failure says which row and ctest -R finds it.
#pragma once

#include <string>

#include <gtest/gtest.h>

// The row's own name, with every run of characters a test name cannot hold
// (anything but ASCII letters and digits) made one underscore: "Ctrl+Left, rxvt" is Ctrl_Left_rxvt. GoogleTest
// fails a table whose rows come to the same name, so two rows can never
// share one unseen.
struct Row_Name {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        std::string name;
        bool gap = false;
        for (const char* c = info.param.name; *c; ++c) {
            bool kept = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
            if (kept) {
                if (gap && !name.empty())
                    name += '_';
                name += *c;
                gap = false;
            } else {
                gap = true;
            }
        }
        return name;
    }
};
