// SPDX-License-Identifier: BSD-2-Clause
// The two small DirectShow filters the Windows test programs put into the platform's graphs, with
// no base-class library: a push source with one output pin that delivers the samples the program
// hands it (coded frames or raw pictures, each with its times, sync-point and preroll flags), and
// a sink with one input pin that keeps every sample it receives and offers IStream, into which
// a multiplexer writes its file. Both run on the program's thread: the source delivers from the
// calls the program makes while the graph runs.
#pragma once

#include <windows.h>
// windows.h first.
#include <dshow.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The media subtype of a four-character code.
inline GUID FourccSubtype(DWORD fourcc) {
  // The code fills the GUID's first field and the rest is the fixed tail shared by such subtypes,
  // so kYuy2 (0x32595559) gives {32595559-0000-0010-8000-00AA00389B71}, which is
  // MEDIASUBTYPE_YUY2.
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}

// A video media type with a VIDEOINFOHEADER format block that it owns.
struct VideoType {
  AM_MEDIA_TYPE type{};
  VIDEOINFOHEADER info{};

  VideoType(const GUID& subtype, const BITMAPINFOHEADER& header, REFERENCE_TIME frame_time) {
    info.bmiHeader = header;
    info.AvgTimePerFrame = frame_time;
    // Source and target are both the whole picture, so nothing is cropped or scaled: a 64x48
    // header gives {0, 0, 64, 48}.
    SetRect(&info.rcSource, 0, 0, header.biWidth, header.biHeight);
    info.rcTarget = info.rcSource;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    // Only BI_RGB is declared as fixed in size; every other compression, YUY2 included, is
    // declared variable.
    type.bFixedSizeSamples = header.biCompression == BI_RGB ? TRUE : FALSE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = header.biSizeImage;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof info;
    // The format block is the info member of this same object, not task memory: FreeMediaType must
    // never be called on this type, and whoever keeps it beyond this object's life must take a
    // CopyMediaType.
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
  }
  // A member-wise copy would keep pbFormat pointing into the original's info and dangle once the
  // original goes.
  VideoType(const VideoType&) = delete;
  VideoType& operator=(const VideoType&) = delete;
};

// A copy of a media type whose format block is the task allocator's, as callers free it.
inline HRESULT CopyMediaType(const AM_MEDIA_TYPE& from, AM_MEDIA_TYPE* to) {
  *to = from;
  // The assignment above copied both pointers. The copy takes no reference on pUnk, so it must not
  // carry one that FreeMediaType would release, and pbFormat must not alias the source's block if
  // there is no format or the allocation fails.
  to->pUnk = nullptr;
  to->pbFormat = nullptr;
  if (from.cbFormat != 0) {
    to->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
    if (to->pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(to->pbFormat, from.pbFormat, from.cbFormat);
  }
  return S_OK;
}

// Frees what the structure points to, not the structure itself, and leaves it empty, so a second
// call does nothing. ClearPeer relies on that for pins that were never connected.
inline void FreeMediaType(AM_MEDIA_TYPE* type) {
  CoTaskMemFree(type->pbFormat);
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  if (type->pUnk != nullptr) type->pUnk->Release();
  type->pUnk = nullptr;
}

// Strings returned through COM are freed by the caller with CoTaskMemFree, hence the task
// allocator. The size includes the terminator: "Out" takes 4 characters, 8 bytes. Null when memory
// runs out, which QueryId turns into E_OUTOFMEMORY.
inline LPWSTR TaskString(const wchar_t* text) {
  const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

// The filter's state and graph, shared by both filters.
struct FilterBase : IBaseFilter {
  // The creator owns the first reference, so an object made with new goes straight into a holder
  // that releases it once. References to the filter's pin are counted here too.
  LONG references = 1;
  FILTER_STATE state = State_Stopped;
  IFilterGraph* graph = nullptr;  // not held: the graph holds the filter
  WCHAR name[MAX_FILTER_NAME] = {};
  IReferenceClock* clock = nullptr;

  // Virtual because Release deletes through this base, and the derived filters own pins,
  // allocators and buffers that must go as well.
  virtual ~FilterBase() {
    if (clock != nullptr) clock->Release();
  }
  // The pin is a member of the derived filter and is returned without a reference; whoever hands
  // it out adds one.
  virtual IPin* OnlyPin() = 0;
  // Activate runs when the filter leaves the stopped state and Deactivate when it returns to it;
  // moves between paused and running call neither. A failing Activate leaves the filter stopped.
  virtual HRESULT Activate() { return S_OK; }
  virtual void Deactivate() {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IPersist || id == IID_IMediaFilter ||
        id == IID_IBaseFilter) {
      *out = static_cast<IBaseFilter*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object, and references with it, may be gone by the
    // return.
    const LONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    *id = CLSID_NULL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    // Only the first Stop deactivates. StopGraph stops the graph and then each filter, so a second
    // Stop on a stopped filter is normal and must change nothing.
    if (state != State_Stopped) Deactivate();
    state = State_Stopped;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    // Pausing a running filter must not activate it again; its resources are already committed.
    if (state == State_Stopped) {
      const HRESULT hr = Activate();
      if (FAILED(hr)) return hr;
    }
    state = State_Paused;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override {
    // A filter run straight from stopped goes through Pause, so Activate has succeeded before the
    // state says running. The start time is ignored, since samples are not scheduled against a
    // clock.
    if (state == State_Stopped) {
      const HRESULT hr = Pause();
      if (FAILED(hr)) return hr;
    }
    state = State_Running;
    return S_OK;
  }
  // The timeout is unused: state changes are complete when Stop, Pause or Run returns, so there is
  // never a transition to wait for.
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* out) override {
    *out = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* new_clock) override {
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between. Null is valid and means no clock, which is what RunGraph sets.
    if (new_clock != nullptr) new_clock->AddRef();
    if (clock != nullptr) clock->Release();
    clock = new_clock;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** out) override {
    *out = clock;
    if (clock != nullptr) clock->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** out) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin** out) override {
    *out = nullptr;
    return VFW_E_NOT_FOUND;
  }
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
    std::memcpy(info->achName, name, sizeof name);
    info->pGraph = graph;
    // The caller receives a reference it must release, even though the filter itself holds none on
    // the graph.
    if (graph != nullptr) graph->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* new_graph, LPCWSTR new_name) override {
    // The graph passes null here when the filter leaves it. The name is cut to fit MAX_FILTER_NAME
    // with its terminator, and a null name leaves it empty.
    graph = new_graph;
    name[0] = 0;
    if (new_name != nullptr) lstrcpynW(name, new_name, MAX_FILTER_NAME);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
};

// The one pin of a filter, listed by EnumPins.
struct OnePinEnum : IEnumPins {
  LONG references = 1;
  IBaseFilter* filter;
  IPin* pin;
  ULONG position = 0;

  OnePinEnum(IBaseFilter* owner, IPin* only, ULONG at) : filter(owner), pin(only), position(at) {
    // Referencing the filter is enough to keep the pin valid, because the pin is a member of the
    // filter.
    filter->AddRef();
  }
  virtual ~OnePinEnum() { filter->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IEnumPins) {
      *out = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override {
    ULONG given = 0;
    // Position 0 means the pin is still to come; any other value is the end. Next(1) gives the pin
    // and S_OK, then nothing and S_FALSE; Next(3) from the start gives one pin and S_FALSE.
    if (count > 0 && position == 0) {
      pins[0] = pin;
      pin->AddRef();
      position = 1;
      given = 1;
    }
    // Callers asking for a single item may pass null here, as FreePin does.
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    // From the start, Skip(1) reaches the end with S_OK, while Skip(2) leaves position at 2 and
    // returns S_FALSE. Next tests for exactly 0, so going past the end is harmless until Reset.
    position += count;
    return position <= 1 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override {
    *out = new OnePinEnum(filter, pin, position);
    return S_OK;
  }
};

inline HRESULT STDMETHODCALLTYPE FilterBase::EnumPins(IEnumPins** out) {
  *out = new OnePinEnum(this, OnlyPin(), 0);
  return S_OK;
}

// The one media type of a source pin, listed by EnumMediaTypes.
struct OneTypeEnum : IEnumMediaTypes {
  LONG references = 1;
  // Borrowed from the owner, not copied: the reference held on the owner is what keeps it valid.
  const AM_MEDIA_TYPE* type;
  IUnknown* owner;
  ULONG position;

  OneTypeEnum(const AM_MEDIA_TYPE* only, IUnknown* holder, ULONG at)
      : type(only), owner(holder), position(at) {
    owner->AddRef();
  }
  virtual ~OneTypeEnum() { owner->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IEnumMediaTypes) {
      *out = static_cast<IEnumMediaTypes*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    ULONG given = 0;
    if (count > 0 && position == 0) {
      // The structure and its format block are separate task allocations, and the caller frees
      // both.
      types[0] = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      if (types[0] == nullptr) return E_OUTOFMEMORY;
      CopyMediaType(*type, types[0]);
      position = 1;
      given = 1;
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    position += count;
    return position <= 1 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override {
    *out = new OneTypeEnum(type, owner, position);
    return S_OK;
  }
};

// What a pin answers about itself and its connection; the filter holds the pin.
struct PinBase : IPin {
  // Not counted: the pin lives inside this filter, and a reference from its own member would keep
  // the filter alive for good.
  FilterBase* filter;
  PIN_DIRECTION direction;
  const wchar_t* id;
  // Counted while connected and null otherwise; the other methods take it as the test for a
  // connection.
  IPin* peer = nullptr;
  AM_MEDIA_TYPE connected{};

  PinBase(FilterBase* owner, PIN_DIRECTION dir, const wchar_t* pin_id)
      : filter(owner), direction(dir), id(pin_id) {}
  virtual ~PinBase() { ClearPeer(); }
  // Also correct on an unconnected pin, where both steps find nothing to release, so the
  // destructor can call it unconditionally.
  void ClearPeer() {
    if (peer != nullptr) peer->Release();
    peer = nullptr;
    FreeMediaType(&connected);
  }

  // The pin has no count of its own. Holding the pin holds the filter, and the last release of
  // either deletes the filter with the pin in it.
  ULONG STDMETHODCALLTYPE AddRef() override { return filter->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return filter->Release(); }
  HRESULT STDMETHODCALLTYPE Disconnect() override {
    if (peer == nullptr) return S_FALSE;
    ClearPeer();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** out) override {
    *out = peer;
    // The out pointer is already null at this point. FreePin looks for exactly this result to
    // recognise a free pin.
    if (peer == nullptr) return VFW_E_NOT_CONNECTED;
    peer->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* out) override {
    if (peer == nullptr) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(connected, out);
  }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override {
    info->pFilter = filter;
    filter->AddRef();
    info->dir = direction;
    lstrcpynW(info->achName, id, MAX_PIN_NAME);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* out) override {
    *out = direction;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* out) override {
    *out = TaskString(id);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
};

// The push source: one output pin offering one media type; Deliver hands a sample downstream
// through the allocator agreed at connection.
struct PushSource : FilterBase {
  struct OutputPin : PinBase {
    PushSource* source;
    explicit OutputPin(PushSource* owner) : PinBase(owner, PINDIR_OUTPUT, L"Out"), source(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      if (iid == IID_IUnknown || iid == IID_IPin) {
        *out = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // The receiver takes the type first, then the allocator is agreed, and only then is the peer
    // recorded, so a refusal on the way leaves this pin unconnected.
    HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* wanted) override {
      if (peer != nullptr) return VFW_E_ALREADY_CONNECTED;
      const AM_MEDIA_TYPE& offered = source->type.type;
      // A null type, or GUID_NULL in either field, accepts whatever the source offers. Only major
      // type and subtype are compared; the format block of the wanted type is not looked at.
      if (wanted != nullptr &&
          ((wanted->majortype != GUID_NULL && wanted->majortype != offered.majortype) ||
           (wanted->subtype != GUID_NULL && wanted->subtype != offered.subtype)))
        return VFW_E_TYPE_NOT_ACCEPTED;
      HRESULT hr = receiver->ReceiveConnection(this, &offered);
      if (FAILED(hr)) return hr;
      hr = source->AgreeAllocator(receiver);
      if (FAILED(hr)) {
        // The receiver already counts itself connected. Without this it would keep its reference
        // to this pin and refuse the next attempt, as the sink's pin does with
        // VFW_E_ALREADY_CONNECTED.
        receiver->Disconnect();
        return hr;
      }
      peer = receiver;
      peer->AddRef();
      return CopyMediaType(offered, &connected);
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override {
      return E_UNEXPECTED;
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override {
      // The allocator and input interface go first, while the peer they were obtained from is
      // still held. Both steps tolerate a pin that is not connected.
      source->ReleaseAllocator();
      return PinBase::Disconnect();
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
      return type->subtype == source->type.type.subtype ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** out) override {
      *out = new OneTypeEnum(&source->type.type, static_cast<IPin*>(this), 0);
      return S_OK;
    }
    // These notifications travel downstream, so an output pin is never their target; the source
    // sends them through its own EndOfStream and Flush.
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
      return E_UNEXPECTED;
    }
  };

  VideoType type;
  // The largest sample Deliver accepts. PlayCase passes the size of the biggest coded frame,
  // Capture the size of a raw picture.
  long buffer_size;
  // The pin only stores the pointer during construction, so handing it the unfinished source is
  // sound.
  OutputPin pin{this};
  // Both interfaces are counted references, taken in AgreeAllocator and dropped in
  // ReleaseAllocator.
  IMemInputPin* input = nullptr;
  IMemAllocator* allocator = nullptr;

  PushSource(const GUID& subtype, const BITMAPINFOHEADER& header, REFERENCE_TIME frame_time,
             long largest_sample)
      : type(subtype, header, frame_time), buffer_size(largest_sample) {}
  // The pin's destructor releases only its peer and media type, so the allocator has to be let go
  // here.
  ~PushSource() override { ReleaseAllocator(); }
  IPin* OnlyPin() override { return &pin; }

  HRESULT AgreeAllocator(IPin* receiver) {
    HRESULT hr = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr)) return hr;
    // The receiver's own allocator is preferred. One that offers none, like the sink's pin with
    // VFW_E_NO_ALLOCATOR, gets the platform's standard memory allocator instead.
    if (FAILED(input->GetAllocator(&allocator))) {
      hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(&allocator));
      if (FAILED(hr)) return hr;
    }
    ALLOCATOR_PROPERTIES wanted{2, buffer_size, 1, 0};
    ALLOCATOR_PROPERTIES required{};
    // Stating requirements is optional, and a failure keeps the defaults. A receiver asking for 4
    // buffers aligned to 16 turns {2, size, 1, 0} into {4, size, 16, its prefix}; one asking for a
    // single buffer still gets 2.
    if (SUCCEEDED(input->GetAllocatorRequirements(&required))) {
      if (required.cBuffers > wanted.cBuffers) wanted.cBuffers = required.cBuffers;
      if (required.cbAlign > 1) wanted.cbAlign = required.cbAlign;
      wanted.cbPrefix = required.cbPrefix;
    }
    ALLOCATOR_PROPERTIES actual{};
    hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and yet grant less than was asked. Deliver copies up to buffer_size
    // bytes into a buffer, so a smaller one has to fail the connection.
    if (actual.cbBuffer < buffer_size) return E_FAIL;
    // FALSE says the samples are not read-only, so the receiver may change them in place.
    return input->NotifyAllocator(allocator, FALSE);
  }
  void ReleaseAllocator() {
    // The pointers are cleared below because both Disconnect and the destructor come through here,
    // in either case possibly with nothing held.
    if (allocator != nullptr) allocator->Release();
    if (input != nullptr) input->Release();
    allocator = nullptr;
    input = nullptr;
  }
  // GetBuffer fails until the allocator is committed, so Deliver works only after the graph was
  // paused or run. A source that is not connected may still change state.
  HRESULT Activate() override { return allocator != nullptr ? allocator->Commit() : S_OK; }
  void Deactivate() override {
    if (allocator != nullptr) allocator->Decommit();
  }

  // One sample downstream; the result is the receiving pin's.
  HRESULT Deliver(const std::uint8_t* bytes, long size, REFERENCE_TIME start, REFERENCE_TIME stop,
                  bool sync_point, bool preroll, bool discontinuity) const {
    // The copy below trusts this check: a size above buffer_size would write past the sample's
    // buffer.
    if (input == nullptr || size > buffer_size) return E_UNEXPECTED;
    IMediaSample* sample = nullptr;
    // With no flags this waits while every buffer is held downstream, and it fails once the
    // allocator is decommitted.
    HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, bytes, static_cast<std::size_t>(size));
    // Buffers are as large as the largest sample, so the real length must be set for the receiver
    // to know where a shorter coded frame ends. Samples are reused, so the times and all three
    // flags are set afresh on every delivery as well.
    sample->SetActualDataLength(size);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(sync_point ? TRUE : FALSE);
    sample->SetPreroll(preroll ? TRUE : FALSE);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    hr = input->Receive(sample);
    // Released whether or not Receive succeeded. A receiver that wants the sample longer holds its
    // own reference; otherwise the buffer goes back to the allocator for the next delivery.
    sample->Release();
    return hr;
  }
  HRESULT EndOfStream() { return pin.peer != nullptr ? pin.peer->EndOfStream() : E_UNEXPECTED; }
  // A seek as a source does it: flush what is downstream, then a new segment from start.
  HRESULT Flush(REFERENCE_TIME start) {
    if (pin.peer == nullptr) return E_UNEXPECTED;
    // Each step runs only if the one before succeeded, and the first failure is returned. Nothing
    // is in delivery meanwhile, since the program calls Deliver and Flush from the same thread.
    // MAXLONGLONG leaves the segment's end open, at normal rate.
    HRESULT hr = pin.peer->BeginFlush();
    if (SUCCEEDED(hr)) hr = pin.peer->EndFlush();
    if (SUCCEEDED(hr)) hr = pin.peer->NewSegment(start, MAXLONGLONG, 1.0);
    return hr;
  }
};

// One sample as the sink received it.
struct ReceivedSample {
  std::vector<std::uint8_t> bytes;
  REFERENCE_TIME start = -1;  // -1: the sample carried no times
  bool sync_point = false;
  bool preroll = false;
};

// The sink: one input pin that accepts any media type, keeps the samples it receives and is an
// IStream over a byte buffer, where a multiplexer writes its file.
struct SampleSink : FilterBase {
  struct InputPin : PinBase, IMemInputPin, IStream {
    SampleSink* sink;
    explicit InputPin(SampleSink* owner) : PinBase(owner, PINDIR_INPUT, L"In"), sink(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      // IUnknown always goes through IPin. Each of the three interfaces brings its own IUnknown
      // base, and COM identity needs one and the same pointer for every such query.
      if (iid == IID_IUnknown || iid == IID_IPin) {
        *out = static_cast<IPin*>(this);
      } else if (iid == IID_IMemInputPin) {
        *out = static_cast<IMemInputPin*>(this);
      } else if (iid == IID_IStream || iid == IID_ISequentialStream) {
        *out = static_cast<IStream*>(this);
      } else {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      AddRef();
      return S_OK;
    }
    // These two override the counting of all three interfaces at once. PinBase implements it for
    // IPin only, so without them the methods of IMemInputPin and IStream would stay pure virtual.
    ULONG STDMETHODCALLTYPE AddRef() override { return PinBase::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return PinBase::Release(); }

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override {
      // One connection at a time; the type is copied because the connector's structure need not
      // outlive the call. PlayCase reads the copy to check which output was really agreed.
      if (peer != nullptr) return VFW_E_ALREADY_CONNECTED;
      HRESULT hr = CopyMediaType(*type, &connected);
      if (FAILED(hr)) return hr;
      peer = connector;
      peer->AddRef();
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    // The sink has no preferred types, so the connecting output pin has to propose its own.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
      ++sink->ends_of_stream;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginFlush() override {
      // Only counted. Samples received before the flush stay in the list, which is why PlayCase
      // clears it before seeking.
      ++sink->flushes;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
      return S_OK;
    }

    // IMemInputPin: the upstream pin brings its own allocator.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
    // The allocator needs no remembering, because Receive copies the bytes out and keeps no
    // sample.
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
      // Samples are taken while paused as well as running; only a stopped sink refuses them.
      if (sink->state == State_Stopped) return VFW_E_WRONG_STATE;
      ReceivedSample got;
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      const long length = sample->GetActualDataLength();
      // Copied because the buffer may be refilled after this call returns. An empty sample is
      // still recorded, with no bytes.
      if (data != nullptr && length > 0) got.bytes.assign(data, data + length);
      REFERENCE_TIME start = 0;
      REFERENCE_TIME stop = 0;
      if (SUCCEEDED(sample->GetTime(&start, &stop))) got.start = start;
      // Compared with S_OK because the answer "no" is S_FALSE, which SUCCEEDED would count as yes.
      got.sync_point = sample->IsSyncPoint() == S_OK;
      got.preroll = sample->IsPreroll() == S_OK;
      sink->samples.push_back(std::move(got));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count,
                                              long* processed) override {
      *processed = 0;
      // Stops at the first failure, with processed telling how many samples were kept before it.
      for (long i = 0; i < count; ++i) {
        const HRESULT hr = Receive(samples[i]);
        if (FAILED(hr)) return hr;
        ++*processed;
      }
      return S_OK;
    }
    // S_FALSE promises that Receive never waits, which holds because it only copies into memory.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    // IStream over sink->file, written at sink->position.
    HRESULT STDMETHODCALLTYPE Read(void* out, ULONG count, ULONG* done) override {
      std::vector<std::uint8_t>& file = sink->file;
      // Both the start and the length are clamped to the file. With 100 bytes and position 90, a
      // read of 20 copies 10, moves the position to 100 and returns S_FALSE.
      const std::size_t at = sink->position < file.size() ? sink->position : file.size();
      const std::size_t n = count < file.size() - at ? count : file.size() - at;
      std::memcpy(out, file.data() + at, n);
      sink->position = at + n;
      if (done != nullptr) *done = static_cast<ULONG>(n);
      return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* bytes, ULONG count, ULONG* done) override {
      std::vector<std::uint8_t>& file = sink->file;
      // The file only grows here, so a writer can go back and patch earlier bytes without losing
      // what follows. A write of 8 at position 120 of a 100-byte file makes it 128 long, with
      // bytes 100 to 119 zero.
      if (file.size() < sink->position + count) file.resize(sink->position + count);
      std::memcpy(file.data() + sink->position, bytes, count);
      sink->position += count;
      if (done != nullptr) *done = count;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
      long long base = 0;
      if (origin == STREAM_SEEK_CUR) base = static_cast<long long>(sink->position);
      if (origin == STREAM_SEEK_END) base = static_cast<long long>(sink->file.size());
      // STREAM_SEEK_SET leaves the base at 0. Targets before the start are refused with the
      // position unchanged, while targets past the end are allowed and Write fills the gap. In a
      // 100-byte file, -20 from the end gives position 80.
      if (origin > STREAM_SEEK_END || base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
      sink->position = static_cast<std::size_t>(base + move.QuadPart);
      if (now != nullptr) now->QuadPart = sink->position;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
      // Cuts the file or extends it with zeros; the position is not moved.
      sink->file.resize(static_cast<std::size_t>(size.QuadPart));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
      return E_NOTIMPL;
    }
    // Nothing is buffered: each Write is in the file when it returns.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
      return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
      return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
      *stat = STATSTG{};
      // Only the type and size are reported. The name stays null from the zeroing above, so the
      // caller has nothing to free.
      stat->type = STGTY_STREAM;
      stat->cbSize.QuadPart = sink->file.size();
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
  };

  InputPin pin{this};
  // In order of arrival, preroll samples included; CheckPlayed skips those by their flag.
  std::vector<ReceivedSample> samples;
  std::vector<std::uint8_t> file;
  // A single position shared by Read, Write and Seek.
  std::size_t position = 0;
  int ends_of_stream = 0;
  int flushes = 0;

  IPin* OnlyPin() override { return &pin; }
};
