// The controller as a view sees it (the SDK's EditController method names), and the
// bookkeeping that keeps every beginEdit matched by exactly one endEdit.
#pragma once

#include <cstdint>
#include <vector>

namespace qelmar {

class ParamPort {
public:
    virtual ~ParamPort() = default;
    virtual double getParamNormalized(uint32_t id) = 0;
    virtual void setParamNormalized(uint32_t id, double value) = 0;
    virtual void performEdit(uint32_t id, double value) = 0;
    virtual void beginEdit(uint32_t id) = 0;
    virtual void endEdit(uint32_t id) = 0;
};

// The edit gestures one view holds open on a port. Never nests a gesture on an id.
class EditGestures {
public:
    // The port is not owned and must outlive the gestures.
    explicit EditGestures(ParamPort* port) : port(port) {}
    EditGestures(const EditGestures&) = delete;
    EditGestures& operator=(const EditGestures&) = delete;

    // beginEdit unless the id is already open; true when it opened one.
    bool begin(uint32_t id);
    // Clamps to 0..1 (NaN reads as 0), setParamNormalized + performEdit; no begin or end.
    void perform(uint32_t id, double normalized);
    // endEdit when the id is open.
    void end(uint32_t id);
    // endEdit for every open id, in the order they were opened.
    void endAll();
    // One complete edit: begin, perform, end. Inside an open gesture on the same id the
    // value joins that gesture instead.
    void editOnce(uint32_t id, double normalized);

    bool isOpen(uint32_t id) const;
    bool any() const { return !open.empty(); }
    ParamPort* target() const { return port; }

private:
    ParamPort* port;
    std::vector<uint32_t> open;
};

}  // namespace qelmar
