#pragma once
// Read before Dear ImGui's Direct3D 12 back end (a forced include): it names the function-pointer
// type of D3D12SerializeRootSignature, which mingw-w64's d3d12.h does not declare.
#include <d3d12.h>

typedef HRESULT(WINAPI* PFN_D3D12_SERIALIZE_ROOT_SIGNATURE)(const D3D12_ROOT_SIGNATURE_DESC* desc,
                                                            D3D_ROOT_SIGNATURE_VERSION version,
                                                            ID3DBlob** blob, ID3DBlob** error_blob);
