#include "support/main_window_layout.h"

#include <algorithm>

#include "support/program_session.h"

namespace varnel::test::main_window {

int nav_left(XSession& x, const XSession::Rect& r) {
    const auto row = x.capture({r.x + 150, header_middle(r), 450, 1});
    for (std::size_t i = 0; i + 1 < row.size(); ++i)
        if (colour_near(row[i], kNavOutline, 2) && colour_near(row[i + 1], kNavBackground, 2))
            return 150 + static_cast<int>(i);
    return 0;
}

int nav_centre(int left, int page) {
    int x = left + 4;
    for (int k = 0; k < page; ++k) x += kNavWidths[static_cast<std::size_t>(k)] + 1;
    return x + kNavWidths[static_cast<std::size_t>(page)] / 2;
}

std::array<int, 4> white_box(XSession& x, const XSession::Rect& r) {
    const auto image = x.capture(r);
    int left = r.width, top = r.height, right = -1, bottom = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x0 = 0; x0 < r.width; ++x0)
            if (image[static_cast<std::size_t>(y * r.width + x0)] == 0xffffff) {
                left = std::min(left, x0);
                right = std::max(right, x0);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {0, 0, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace varnel::test::main_window
