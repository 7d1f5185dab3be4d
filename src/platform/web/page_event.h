// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// What the page's script answers when the layer asks for the next event; the build gives the script these numbers.
#pragma once

enum Page_Event {
    PAGE_NONE,
    PAGE_ENTER,
    PAGE_ESCAPE,
    PAGE_OTHER_KEY,
    PAGE_CLOSE
};
