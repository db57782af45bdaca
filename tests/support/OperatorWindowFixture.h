// The window's set-up for the operator's additions: the trend and the
// recording read the test's clock.
#pragma once

#include "WindowFixture.h"

#include "OperatorTools.h"
#include "TrendWindow.h"

namespace shelltest {

class OperatorWindowFixture : public WindowFixture {
protected:
    // After the start-up connection, in pressure.
    TMainF &startedWindow()
    {
        TMainF &w = makeWindow();
        w.operatorTools->clock = [this] { return now; };
        w.isPressure = true;
        w.CCmPoStartu();
        return w;
    }

    TTrendWindow &openTrend(TMainF &w)
    {
        w.operatorTools->showTrend();
        return *static_cast<TTrendWindow *>(w.operatorTools->trendWindow);
    }
};

} // namespace shelltest
