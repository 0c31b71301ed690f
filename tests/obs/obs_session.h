// libobs as OBS Studio runs it, started once for a test program: a display of
// its own (Xvfb), a configuration folder of its own, no module but the
// filter's, a source of the tests' that outputs the frames it is given, and a
// filter after ours that records what arrives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/obs/frame_planes.h"

class ObsSession {
 public:
  // Starts Xvfb and libobs, and loads the filter's module; fails the program
  // with a message when it cannot.
  ObsSession(const std::string& modulePath, const std::string& moduleData);
  ~ObsSession();

  // Lines libobs logged at LOG_WARNING or worse since the last call.
  std::vector<std::string> takeWarnings();

  // Waits for `ticks` more of OBS's video ticks, in which deferred settings land.
  void awaitTicks(int ticks);

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  int xvfb_ = -1;  // the process id
  void* display_ = nullptr;
};

// A source of the tests' with our filter and the recording filter on it, shown
// on OBS's output so that its frames are rendered.
class FilteredSource {
 public:
  explicit FilteredSource(obs_data_t* filterSettings = nullptr);
  ~FilteredSource();
  FilteredSource(const FilteredSource&) = delete;
  FilteredSource& operator=(const FilteredSource&) = delete;

  // Outputs the frame and waits until the recording filter has it.
  PlaneFrame pass(PlaneFrame frame);
  // Takes the source off OBS's output and back, as hiding and showing it does.
  void hideAndShow();
  obs_source_t* filter() const { return filter_; }

 private:
  obs_source_t* source_;
  obs_source_t* filter_;
  obs_source_t* recorder_;
};
