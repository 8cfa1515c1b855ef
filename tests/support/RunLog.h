#pragma once
// What the user sees of a command's run besides its result: the disk question with
// the bytes it names, and the progress window shown and hidden, in order. Free
// space is always short while it lives, so every disk check asks; the answer is yes.

#include "platform/ServicesOverride.h"
#include "storage/DiskSpace.h"
#include "storage/Progress.h"
#include "storage/StorageServices.h"

#include <string>
#include <vector>

class RunLog : public ProgressView, public DiskSpaceDialog {
public:
    RunLog() : services_(storage::Services())
    {
        services_->progress = this;
        services_->diskSpaceDialog = this;
        services_->diskFreeSpace = [] { return int64_t(0); };
    }
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // "show" for the process bar, "show read" for the reading one.
    void ShowProgress(uint32_t color) override
    {
        events.push_back(color == ProgressColorProcess ? "show" : color == ProgressColorRead ? "show read" : "show other");
    }
    void SetProgress(float) override {}
    void HideProgress() override { events.push_back("hide"); }
    bool AskToContinue(int64_t, int64_t operation, int64_t, int64_t) override
    {
        events.push_back("disk " + std::to_string(operation));
        return true;
    }
    std::vector<std::string> events;

private:
    ServicesOverride<StorageServices> services_;
};
