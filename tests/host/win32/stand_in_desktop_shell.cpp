// Every method the request does not use answers E_NOTIMPL.
#include "stand_in_desktop_shell.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// One object plays every part: the class factory, the shell windows, the desktop's browser, its
// view, the view's background object and the shell application.
struct StandInDesktopShell::Objects : IClassFactory,
                                      IShellWindows,
                                      IServiceProvider,
                                      IShellBrowser,
                                      IShellView,
                                      IShellFolderViewDual,
                                      IShellDispatch2 {
    // Each FindWindowSW call as a pair of window class and options, in call order. Calls that are
    // turned down are in it too.
    std::vector<std::pair<int, int>> searches;
    // One entry for each ShellExecute call, in call order. Nothing is started for them.
    std::vector<Execution> executions;

    // IUnknown: the object lives as long as its owner, whatever the counts say.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        // A null out pointer is refused before the first write. After that the result is cleared,
        // so an unknown interface leaves the caller with null and not with an old value.
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // The seven bases each carry their own IUnknown, so a plain conversion of this would be
        // ambiguous and each cast has to name its base. IUnknown always comes from the
        // IClassFactory part, because COM compares objects by that pointer. IDispatch has several
        // candidates too, and the IShellWindows part answers for it. A new base needs its own
        // branch here, or callers can't reach it.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory))
            *object = static_cast<IClassFactory *>(this);
        else if (IsEqualIID(iid, IID_IShellWindows))
            *object = static_cast<IShellWindows *>(this);
        else if (IsEqualIID(iid, IID_IServiceProvider))
            *object = static_cast<IServiceProvider *>(this);
        else if (IsEqualIID(iid, IID_IShellBrowser) || IsEqualIID(iid, IID_IOleWindow))
            *object = static_cast<IShellBrowser *>(this);
        else if (IsEqualIID(iid, IID_IShellView))
            *object = static_cast<IShellView *>(this);
        else if (IsEqualIID(iid, IID_IShellFolderViewDual))
            *object = static_cast<IShellFolderViewDual *>(this);
        else if (IsEqualIID(iid, IID_IShellDispatch2) || IsEqualIID(iid, IID_IShellDispatch))
            *object = static_cast<IShellDispatch2 *>(this);
        else if (IsEqualIID(iid, IID_IDispatch))
            *object = static_cast<IShellWindows *>(this);
        else
            return E_NOINTERFACE;
        // No AddRef goes with the pointer handed out, since the counts are constants and the
        // caller's later Release changes nothing.
        return S_OK;
    }
    // A fixed, nonzero count: the unique_ptr in StandInDesktopShell owns the object, so a
    // reference neither extends nor ends its life.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // Never answers zero and never deletes. Deleting here would free an object that _objects still
    // owns.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
        // Aggregation would need an inner IUnknown that is separate from the outer one, and this
        // object has only the one.
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        // Nothing is created. Each activation gets this same object, so whatever any client asks
        // for ends up in the same two lists.
        return QueryInterface(iid, object);
    }
    // There is no lock count to keep, as the object stays alive whether or not a client locks the
    // server.
    HRESULT STDMETHODCALLTYPE LockServer(WINBOOL) override { return S_OK; }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
        return E_NOTIMPL;
    }
    // Calls by name or by dispatch id fail here, so a client must ask for the typed interface and
    // call its methods directly, for example IShellDispatch2 and then ShellExecute.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                                     UINT *) override {
        return E_NOTIMPL;
    }

    // IServiceProvider
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void **object) override {
        // Only the top-level browser is on offer. Any other service id gets null and
        // E_NOINTERFACE, even when the object does implement the interface asked for.
        if (!IsEqualGUID(service, SID_STopLevelBrowser)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The browser is this object again, so the interface asked for, such as IShellBrowser, is
        // looked up in the same table.
        return QueryInterface(iid, object);
    }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND *window) override {
        *window = GetDesktopWindow();
        // IShellBrowser and IShellView both inherit from IOleWindow, and this one override serves
        // both.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }

    // The steps of the request.
    HRESULT STDMETHODCALLTYPE FindWindowSW(VARIANT *, VARIANT *, int windowClass, LONG *window, int options,
                                           IDispatch **found) override {
        // Recorded before the class is checked, so a test also sees searches for the wrong kind of
        // window. A search for SWC_DESKTOP with SWFO_NEEDDISPATCH is stored as {SWC_DESKTOP,
        // SWFO_NEEDDISPATCH}. The two location arguments are neither checked nor recorded.
        searches.emplace_back(windowClass, options);
        // S_FALSE means not found, yet it passes SUCCEEDED. The window and found outputs are left
        // untouched in that case, so a caller has to tell it apart from S_OK.
        if (windowClass != SWC_DESKTOP)
            return S_FALSE;
        *window = LONG(reinterpret_cast<INT_PTR>(GetDesktopWindow()));
        // The dispatch pointer is written only when the options ask for it; without the flag,
        // found keeps the caller's value. It is the same IShellWindows part that QueryInterface
        // gives for IDispatch, and from it the client goes on to IServiceProvider.
        if ((options & SWFO_NEEDDISPATCH) != 0)
            *found = static_cast<IShellWindows *>(this);
        return S_OK;
    }
    // Second step after the browser was obtained through QueryService: the active view is this
    // object too, and GetItemObject is called on it next.
    HRESULT STDMETHODCALLTYPE QueryActiveShellView(IShellView **view) override {
        *view = this;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItemObject(UINT item, REFIID iid, void **object) override {
        // Only the background of the view has an object here; a request for the selection or for
        // all items is refused with a null result. For the background, the client can ask for
        // IDispatch or IShellFolderViewDual.
        if (item != SVGIO_BACKGROUND) {
            *object = nullptr;
            return E_INVALIDARG;
        }
        return QueryInterface(iid, object);
    }
    // Both IShellFolderViewDual and IShellDispatch declare this method, and the one override
    // answers for both. The result goes through the IShellDispatch2 part but is typed as
    // IDispatch, so the client queries it for IShellDispatch2 before it can call ShellExecute.
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch **application) override {
        *application = static_cast<IShellDispatch2 *>(this);
        return S_OK;
    }
    // The last step of the request. It turns the automation arguments into an Execution that tests
    // can compare, keeping apart what was given and what was left out.
    HRESULT STDMETHODCALLTYPE ShellExecute(BSTR file, VARIANT arguments, VARIANT folder, VARIANT verb,
                                           VARIANT show) override {
        Execution execution;
        // A null BSTR stands for an empty string, and constructing a wstring from null would be
        // undefined. SysStringLen takes the stored length, so characters after an embedded null
        // are kept. The copy is needed because the caller owns the BSTR and may free it after the
        // call.
        execution.file = file == nullptr ? std::wstring() : std::wstring(file, SysStringLen(file));
        // Only a string that is really there counts. An empty but non-null BSTR gives
        // argumentsGiven true with empty text, while a null BSTR or another variant type leaves it
        // false.
        if (arguments.vt == VT_BSTR && arguments.bstrVal != nullptr) {
            execution.argumentsGiven = true;
            execution.arguments.assign(arguments.bstrVal, SysStringLen(arguments.bstrVal));
        }
        // Automation passes an omitted optional argument as VT_ERROR, and a default variant is
        // VT_EMPTY; both count as not given. Any other type counts as given, even a VT_BSTR
        // holding null, which is looser than the test for the arguments above.
        execution.folderGiven = folder.vt != VT_EMPTY && folder.vt != VT_ERROR;
        execution.verbGiven = verb.vt != VT_EMPTY && verb.vt != VT_ERROR;
        // Only a 32-bit integer is taken over: VT_I4 with 1 gives show 1, whereas VT_I2 with 1
        // leaves the default of -1, as does an omitted value.
        if (show.vt == VT_I4)
            execution.show = int(show.lVal);
        executions.push_back(execution);
        // Success is reported although no program runs, so the client carries on as it would after
        // a real start.
        return S_OK;
    }

    // From here on the methods exist because the interfaces declare them pure virtual: without any
    // one of them Objects would be abstract and make_unique could not build it. They leave their
    // output arguments untouched.
    HRESULT STDMETHODCALLTYPE get_Count(LONG *Count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Item(VARIANT index, IDispatch **Folder) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE _NewEnum(IUnknown **ppunk) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Register(IDispatch *pid, LONG hWnd, int swClass, LONG *plCookie) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterPending(LONG lThreadId, VARIANT *pvarloc, VARIANT *pvarlocRoot,
                                              int swClass, LONG *plCookie) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Revoke(LONG lCookie) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnNavigate(LONG lCookie, VARIANT *pvarLoc) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnActivated(LONG lCookie, VARIANT_BOOL fActive) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnCreated(LONG lCookie, IUnknown *punk) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessAttachDetach(VARIANT_BOOL fAttach) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InsertMenusSB(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMenuSB(HMENU hmenuShared, HOLEMENU holemenuRes,
                                        HWND hwndActiveObject) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveMenusSB(HMENU hmenuShared) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusTextSB(LPCWSTR pszStatusText) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableModelessSB(WINBOOL fEnable) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAcceleratorSB(MSG *pmsg, WORD wID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BrowseObject(PCUIDLIST_RELATIVE pidl, UINT wFlags) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetViewStateStream(DWORD grfMode, IStream **ppStrm) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetControlWindow(UINT id, HWND *phwnd) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendControlMsg(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                             LRESULT *pret) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnViewWindowActive(IShellView *pshv) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetToolbarItems(LPTBBUTTONSB lpButtons, UINT nButtons, UINT uFlags) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *pmsg) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL fEnable) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UIActivate(UINT uState) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Refresh() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateViewWindow(IShellView *psvPrevious, LPCFOLDERSETTINGS pfs,
                                               IShellBrowser *psb, RECT *prcView, HWND *phWnd) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DestroyViewWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentInfo(LPFOLDERSETTINGS pfs) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddPropertySheetPages(DWORD dwReserved, LPFNSVADDPROPSHEETPAGE pfn,
                                                    LPARAM lparam) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SaveViewState() override { return E_NOTIMPL; }
    // This is the SelectItem of IShellView. IShellFolderViewDual has one with other parameters
    // further down, and both overloads are needed.
    HRESULT STDMETHODCALLTYPE SelectItem(PCUITEMID_CHILD pidlItem, SVSIF uFlags) override {
        return E_NOTIMPL;
    }
    // Like get_Application, this is declared by both IShellFolderViewDual and IShellDispatch, so
    // one override fills both slots.
    HRESULT STDMETHODCALLTYPE get_Parent(IDispatch **ppid) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Folder(Folder **ppid) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectedItems(FolderItems **ppid) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FocusedItem(FolderItem **ppid) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectItem(VARIANT *pvfi, int dwFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PopupItemMenu(FolderItem *pfi, VARIANT vx, VARIANT vy, BSTR *pbs) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Script(IDispatch **ppDisp) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ViewOptions(LONG *plViewOptions) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NameSpace(VARIANT vDir, Folder **ppsdf) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BrowseForFolder(LONG Hwnd, BSTR Title, LONG Options, VARIANT RootFolder,
                                              Folder **ppsdf) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Windows(IDispatch **ppid) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Open(VARIANT vDir) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Explore(VARIANT vDir) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MinimizeAll() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UndoMinimizeALL() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FileRun() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CascadeWindows() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TileVertically() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TileHorizontally() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShutdownWindows() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EjectPC() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTime() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TrayProperties() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Help() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFiles() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindComputer() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RefreshMenu() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ControlPanelItem(BSTR bstrDir) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsRestricted(BSTR Group, BSTR Restriction, LONG *plRestrictValue) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindPrinter(BSTR name, BSTR location, BSTR model) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSystemInformation(BSTR name, VARIANT *pv) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ServiceStart(BSTR ServiceName, VARIANT Persistent, VARIANT *pSuccess) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ServiceStop(BSTR ServiceName, VARIANT Persistent, VARIANT *pSuccess) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsServiceRunning(BSTR ServiceName, VARIANT *pRunning) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CanStartStopService(BSTR ServiceName, VARIANT *pCanStartStop) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ShowBrowserBar(BSTR bstrClsid, VARIANT bShow, VARIANT *pSuccess) override {
        return E_NOTIMPL;
    }
};

// The first call constructs the shell and so decides which thread COM is set up on; later calls
// from any thread get the same object. The reference comes back even when registration failed, so
// callers check isRegistered() before relying on it.
StandInDesktopShell &StandInDesktopShell::registered() {
    // Never destroyed: COM may still hold it while the process ends.
    static StandInDesktopShell *const shell = new StandInDesktopShell();
    return *shell;
}

// The objects are built in the initializer list, before the registration, because COM is given a
// plain pointer to them.
StandInDesktopShell::StandInDesktopShell() : _objects(std::make_unique<Objects>()) {
    // COM stays set up on this thread with the registration.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means the thread already runs COM in another apartment model, which is
    // enough to register a class. Any other failure returns with _cookie still 0, and
    // isRegistered() then answers false.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return;
    DWORD cookie = 0;
    // The class is offered as a local server, so a client must ask for it with
    // CLSCTX_LOCAL_SERVER. REGCLS_MULTIPLEUSE lets one registration serve many activations; with
    // single use, the first request would take it up and later ones would miss it. The cookie is
    // stored only on success.
    if (SUCCEEDED(CoRegisterClassObject(CLSID_ShellWindows, static_cast<IClassFactory *>(_objects.get()),
                                        CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
        _cookie = cookie;
}

// A reference to the live list, not a snapshot: later searches show up in it and clear() empties
// it.
const std::vector<std::pair<int, int>> &StandInDesktopShell::searches() const {
    return _objects->searches;
}

// Live as well, so a reference to one entry can dangle once another execution is recorded or
// clear() runs.
const std::vector<StandInDesktopShell::Execution> &StandInDesktopShell::executions() const {
    return _objects->executions;
}

void StandInDesktopShell::clear() {
    _objects->searches.clear();
    _objects->executions.clear();
}
