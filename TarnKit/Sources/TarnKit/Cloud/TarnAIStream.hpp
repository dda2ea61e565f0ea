// The text pieces of a streamed AI answer, handed from the worker that reads the
// reply to the caller that consumes them. Pieces are buffered without limit
// until read; the sequence ends normally (end of answer, or cancelled) or with
// the error that stopped it. Cancelling, or destroying the stream, stops the work
// behind it and waits for it to finish. Returned by TarnAIClient::completeStreaming.
#pragma once

#include "Platform/Runtime/Mutex.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace tarnkit {

class TarnAIStream {
 public:
  // Hands one piece to the consumer.
  using Yield = std::function<void(std::string)>;
  // The work: it yields pieces, returns at a normal end and throws to end the
  // sequence with that error. It should return soon after a stop is requested.
  using Producer = std::function<void(std::stop_token, const Yield&)>;

  // Starts `producer` on a thread of its own.
  explicit TarnAIStream(Producer producer);
  ~TarnAIStream();
  TarnAIStream(TarnAIStream&&) noexcept = default;
  TarnAIStream& operator=(TarnAIStream&&) noexcept;
  TarnAIStream(const TarnAIStream&) = delete;
  TarnAIStream& operator=(const TarnAIStream&) = delete;

  // The next piece; nothing at the normal end. Blocks until one of them is there;
  // rethrows the error that ended the sequence once the pieces before it are read.
  std::optional<std::string> next();

  // Asks the work to stop; the sequence then ends normally after what was buffered.
  void cancel();

 private:
  struct State {
    // Guards the buffered pieces, the end and its error, between the worker
    // and the reader.
    platform::Mutex mutex;
    std::condition_variable_any changed;
    std::deque<std::string> pieces GUARDED_BY(mutex);
    bool finished GUARDED_BY(mutex) = false;
    std::exception_ptr error GUARDED_BY(mutex);
  };
  std::shared_ptr<State> state_;
  std::jthread worker_;
};

}  // namespace tarnkit
