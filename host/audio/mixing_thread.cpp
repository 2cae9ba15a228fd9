/*
 * Runs the mix on a thread of its own, fed by a queue of jobs. Sound blocks, play times, volume
 * and meter changes and drains all go through that one queue, so they take effect in the order
 * they were handed over. The mutex guards the queue, the spare buffers and the drain counts, but
 * is not held while mixing, so callers are not kept waiting for the mix.
 */
#include "host/audio/mixing_thread.h"

namespace host {

MixingThread::MixingThread(AudioMix& audio) : audio_(audio), thread_([this] { run(); }) {}

MixingThread::~MixingThread() { finish(); }

// Copies the block's bytes, into a used buffer when one is spare, so the caller may reuse its own.
// The thread is not woken for it: the block waits for a later job that does wake it.
void MixingThread::add(const pc::AudioBlock& block) {
    Job job{Job::Kind::block, block, {}, 0, 0, nullptr};
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            job.bytes = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    job.bytes.assign(block.bytes.begin(), block.bytes.end());
    hand_over(std::move(job), false);
}

// The thread is woken once for every few beats of the machine's: well inside the ring's lead, far fewer wake-ups.
void MixingThread::play_until(int64_t until_ps) {
    // Time that goes back also wakes the thread; otherwise it would sleep until the old time was
    // passed again.
    const bool wake = until_ps - woken_at_ps_ >= wake_every_ps_ || until_ps < woken_at_ps_;
    if (wake) woken_at_ps_ = until_ps;
    hand_over({Job::Kind::play_until, {}, {}, until_ps, 0, nullptr}, wake);
}

void MixingThread::set_volume(uint32_t percent) { hand_over({Job::Kind::volume, {}, {}, 0, percent, nullptr}, true); }

void MixingThread::set_meter(LevelMeter* meter) { hand_over({Job::Kind::meter, {}, {}, 0, 0, meter}, true); }

void MixingThread::hand_over(Job job, bool wake) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    if (wake) ready_.notify_one();
}

// Lets the thread work off its queue, joins it, and only then finishes the mix here, so two
// threads are never in it at once. A second call, such as the destructor's, returns early.
void MixingThread::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finishing_) return;
        finishing_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
    audio_.finish();
}

void MixingThread::drain() {
    uint64_t asked = 0;
    {
        std::lock_guard lock(mutex_);
        // Once finishing, the thread may be gone and nobody would count the drain as done.
        if (finishing_) return;
        asked = ++drains_asked_;
    }
    hand_over({Job::Kind::drain, {}, {}, 0, 0, nullptr}, true);
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [&] { return drains_done_ >= asked; });
}

void MixingThread::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !jobs_.empty() || finishing_; });
            // Reached only when finishing with the queue empty, so jobs already queued are still
            // played.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        switch (job.kind) {
        case Job::Kind::block:
            // The mix reads the copy made in add(), not the caller's bytes.
            job.block.bytes = job.bytes;
            audio_.add(job.block);
            break;
        case Job::Kind::play_until:
            audio_.play_until(job.until_ps);
            break;
        case Job::Kind::volume:
            audio_.set_volume(job.volume_percent);
            break;
        case Job::Kind::meter:
            audio_.set_meter(job.meter);
            break;
        case Job::Kind::drain: {
            audio_.drain();
            std::lock_guard lock(mutex_);
            ++drains_done_;
            drained_.notify_all();
            break;
        }
        }
        if (job.kind == Job::Kind::block) {
            std::lock_guard lock(mutex_);
            // Given back only after the mix has read it; its capacity saves a later block an
            // allocation.
            spare_.push_back(std::move(job.bytes));
        }
    }
}

}  // namespace host
