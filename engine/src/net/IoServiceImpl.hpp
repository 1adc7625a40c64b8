/*
 * Holds the io_context the network classes share, with a work guard that keeps it from stopping
 * when idle.
 */
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "engine/net/IoService.hpp"

namespace engine::net {

struct IoService::Impl {
  boost::asio::io_context ioc{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard =
      boost::asio::make_work_guard(ioc);
};

}  // namespace engine::net
