#pragma once

#include "HttpClient.h"

#include <functional>

// One POST of a pipelined run: its body and the headers beside the client's own.
struct PipelinedPost {
    QByteArray body;
    HttpHeaders headers;
};

// Posts count requests to url on one kept connection, writing up to window of them ahead of
// their replies (HTTP/1.1 pipelining: the server answers them in the order sent). request(i) is
// asked for in order, reply(i, result) is told in order, each exactly once, on the calling
// thread. A request waits for its reply at most the client's response time-out from when the
// reply before it came; after a time-out the requests in flight are told as unanswered (sent, no
// reply) and the run goes on on a new connection. A connection that the server closes or breaks
// is opened again once for the requests it left unanswered, which go out again byte for byte;
// a second loss tells them as unanswered. An exception from request(i) ends the sending: the
// requests in flight get their replies, then it is thrown on. Only plain "http://" addresses
// without a proxy in the environment are pipelined; others go one by one through the client.
void PostPipelined(const HttpClient &client, const QString &url, int count, int window,
                   const std::function<PipelinedPost(int index)> &request,
                   const std::function<void(int index, const HttpResult &result)> &reply);
