#pragma once
// Appends every event to a file, one JSON object {event, params} per line. A write that fails
// (full disk, no permission) keeps the batch queued for the next delivery.
#include <string>

#include "sdk/analytics/AnalyticsSink.h"

namespace sky::sdk {

class JsonLinesAnalyticsSink : public AnalyticsSink {
 public:
  explicit JsonLinesAnalyticsSink(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "file"; }
  bool Deliver(const std::vector<AnalyticsEvent>& batch) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace sky::sdk
