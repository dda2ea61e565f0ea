#include "TarnKit/Cloud/TarnAIStream.hpp"

namespace tarnkit {

TarnAIStream::TarnAIStream(Producer producer) : state_(std::make_shared<State>()) {
  worker_ = std::jthread([state = state_, producer = std::move(producer)](std::stop_token stop) {
    std::exception_ptr error;
    try {
      producer(stop, [&state](std::string piece) {
        {
          platform::MutexLock lock(state->mutex);
          state->pieces.push_back(std::move(piece));
        }
        state->changed.notify_all();
      });
    } catch (...) {
      error = std::current_exception();
    }
    {
      platform::MutexLock lock(state->mutex);
      state->finished = true;
      // Handed over whole: the worker keeps no reference that it would drop
      // after the reader has taken the error, so the exception object is freed
      // only on the reader's side, once nothing reads it.
      state->error = std::move(error);
    }
    state->changed.notify_all();
  });
}

TarnAIStream::~TarnAIStream() {
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

TarnAIStream& TarnAIStream::operator=(TarnAIStream&& other) noexcept {
  if (this != &other) {
    if (worker_.joinable()) {
      worker_.request_stop();
      worker_.join();
    }
    state_ = std::move(other.state_);
    worker_ = std::move(other.worker_);
  }
  return *this;
}

std::optional<std::string> TarnAIStream::next() {
  if (!state_) return std::nullopt;
  platform::MutexLock lock(state_->mutex);
  state_->changed.wait(lock, [&] {
    state_->mutex.assertHeld();  // the wait calls its predicate with the lock held
    return !state_->pieces.empty() || state_->finished;
  });
  if (!state_->pieces.empty()) {
    std::string piece = std::move(state_->pieces.front());
    state_->pieces.pop_front();
    return piece;
  }
  if (state_->error) {
    auto error = state_->error;
    state_->error = nullptr;  // reported once; afterwards the sequence is simply over
    std::rethrow_exception(error);
  }
  return std::nullopt;
}

void TarnAIStream::cancel() {
  if (worker_.joinable()) worker_.request_stop();
}

}  // namespace tarnkit
