// ZT::CStream: the object stream that scene-graph objects are loaded from and
// saved to. The objects' persistence operations take it and the load context
// of one object, ZT::CStream::CMemberLink, by reference or pointer; the stream
// itself and the load context are completed with the object-stream format.
#pragma once

namespace ZT {

class CStream {
public:
    class CMemberLink;
};

}  // namespace ZT
