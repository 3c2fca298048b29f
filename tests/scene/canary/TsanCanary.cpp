// A world update whose test-only control writes one unguarded counter from
// every object of a parallel level. Run under ThreadSanitizer it must be
// reported; a build that stays silent here would stay silent on real races.
#include <chrono>
#include <cstdio>
#include <thread>

#include "ZTControl.h"
#include "ZTNode.h"

namespace {

int g_Unguarded = 0;

class RacingControl : public ZT::CControl {
public:
    ZT::Result UpdateWorldData(float) override
    {
        ++g_Unguarded;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ZT::ZT_OK;
    }
    ZT::Result UpdateWorldRTS(float) override { return ZT::ZT_OK; }
    float MaxControlTime() const override { return 1.0f; }
    ZT::Result DoRTSUpdate() override { return ZT::ZT_OK; }
    ZT::Result DoDataUpdate() override { return ZT::ZT_OK; }
};

}  // namespace

int main()
{
    ZT::CPointer<ZT::CNode> root = new ZT::CNode();
    for (int i = 0; i < 32; ++i) {
        ZT::CPointer<ZT::CNode> child = new ZT::CNode();
        child->AttachControl(new RacingControl());
        root->AttachChild(child);
    }
    const ZT::Result r = root->UpdateGS(0.0f, 1.0f, 0.0f, false);
    std::printf("update %s, %d data steps\n", r.IsFailed() ? "failed" : "done", g_Unguarded);
    return 0;
}
