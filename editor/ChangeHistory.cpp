#include "ChangeHistory.h"

void ChangeHistory::record(Change change)
{
    changes_.erase(changes_.begin() + qsizetype(done_), changes_.end());
    changes_.push_back(std::move(change));
    if (changes_.size() > kLimit)
        changes_.pop_front();
    done_ = changes_.size();
}

void ChangeHistory::clear()
{
    changes_.clear();
    done_ = 0;
}

void ChangeHistory::storeRowRemoved(int storeRow)
{
    for (Change& c : changes_) {
        if (c.storeRow == storeRow)
            c.storeRow = -1;
        else if (c.storeRow > storeRow)
            --c.storeRow;
    }
}

void ChangeHistory::storeRowInserted(int storeRow)
{
    for (Change& c : changes_)
        if (c.storeRow >= storeRow)
            ++c.storeRow;
}

void ChangeHistory::forgetRows()
{
    for (Change& c : changes_)
        c.storeRow = -1;
}
