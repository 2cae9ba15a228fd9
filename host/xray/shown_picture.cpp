/*
 * Shapes a picture for an output: with the panel beside it, at 4:3, or as it came.
 */
#include <algorithm>

#include "host/xray/xray_view.h"

namespace host {

VideoSettings XrayView::video_shape(VideoSettings settings) {
    settings.aspect_width = width * 3 / height;  // 8:3 at a 4:3 picture's height
    settings.aspect_height = 3;
    if (!settings.size_given) settings.size = {2 * width, 2 * height};
    return settings;
}

// The result may refer to `picture`, to the view's own frame or to made_, which a later call
// overwrites, so use it before then.
const pc::Frame& ShownPicture::of(const pc::Frame& picture, XrayView* view) {
    if (panel_ && view != nullptr) return view->compose(picture);
    if (panel_) {
        const pc::Frame shaped = four_by_three(picture, scaling_);
        made_ = shaped;
        made_.width = 2 * shaped.width;
        // Twice the width, zeroed: the right half stays black where the panel would stand, and
        // each picture row lands at 2 * y * row.
        made_.rgb.assign(static_cast<size_t>(made_.width) * static_cast<size_t>(shaped.height) * 3, 0);
        const size_t row = static_cast<size_t>(shaped.width) * 3;
        for (int y = 0; y < shaped.height; ++y) {
            std::copy_n(shaped.rgb.begin() + static_cast<ptrdiff_t>(y * row), row,
                        made_.rgb.begin() + static_cast<ptrdiff_t>(2 * y * row));
        }
        return made_;
    }
    if (aspect_ == Aspect::native) return picture;
    made_ = four_by_three(picture, scaling_);
    return made_;
}

}  // namespace host
