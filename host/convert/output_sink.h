// The call's output as the SVG host's and the rasteriser's sink.
#pragma once

#include "convert.h"
#include "wmfslice_svg/render.h"

namespace wmfs::convert {

class OutputSink final : public svg::Sink {
public:
    explicit OutputSink(Output &output) : output_(output) {}
    bool Write(const char *data, size_t size) override {
        refused_ = refused_ || !output_.Write(data, size);
        return !refused_;
    }
    // The output took no more: the call's status is the output's.
    bool refused() const { return refused_; }

private:
    Output &output_;
    bool refused_ = false;
};

} // namespace wmfs::convert
